// The model and row painting shared by the folder list and the file list. Items
// live in one table and are handed to the view on demand, with a display string
// made only for a row the view asks about, so a folder of a hundred thousand
// files costs one read and one sort, not one widget item or string each.
#pragma once

#include <QAbstractListModel>
#include <QIcon>
#include <QStyledItemDelegate>

#include "entries.h"

namespace kelvane::platform {

class EntryListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        LevelRole = Qt::UserRole + 1,  // int: indentation steps
    };

    using QAbstractListModel::QAbstractListModel;

    void setEntries(EntryTable entries);
    void removeEntry(int row);
    Entry entry(int row) const { return entries_[static_cast<std::size_t>(row)]; }
    int count() const { return static_cast<int>(entries_.size()); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

protected:
    // What a row adds beyond its name: the folder list's indentation and icon,
    // and what it says of its place to assistive tools (its description).
    virtual int level(int row) const;
    virtual QIcon icon(int row) const;
    virtual QString description(int row) const;

private:
    EntryTable entries_;
};

// Rows of one fixed height, each indented by its LevelRole. The row that has
// the focus shows it when it is selected too: the style draws its focus frame
// in the colour of the selection, where it can't be told from it, so a dotted
// frame in the colour of selected text is drawn inside the selection, as the
// platform's own list boxes draw it.
class EntryDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    EntryDelegate(int rowHeight, int indent, QObject* parent);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    int rowHeight_;
    int indent_;
};

}  // namespace kelvane::platform
