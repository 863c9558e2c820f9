/*
 * Hands the rows of an EntryTable to a Qt view and paints them. The model builds each answer when
 * asked, taking level, icon and description from virtual methods that a subclass may override. The
 * delegate reads the level back through LevelRole and uses the same indent for measuring and
 * painting, so the two agree.
 */
#include "entry_list.h"

#include <QByteArray>
#include <QPainter>
#include <QPen>

namespace kelvane::platform {

void EntryListModel::setEntries(EntryTable entries)
{
    // The reset makes views drop their old indexes, which could point past the end of the new
    // table.
    beginResetModel();
    entries_ = std::move(entries);
    endResetModel();
}

void EntryListModel::removeEntry(int row)
{
    // First and last are both inclusive, so this announces one row; row must exist, as nothing
    // here checks it.
    beginRemoveRows({}, row, row);
    entries_.erase(static_cast<std::size_t>(row));
    endRemoveRows();
}

// The list is flat: a valid parent is itself a row, and rows have no children.
int EntryListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

QVariant EntryListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return {};
    const Entry item = entry(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole: return DisplayName(item.Shown);
    case LevelRole: return level(index.row());
    case Qt::AccessibleDescriptionRole: {
        const QString said = description(index.row());
        return said.isEmpty() ? QVariant() : QVariant(said);
    }
    case Qt::DecorationRole: {
        const QIcon shown = icon(index.row());
        return shown.isNull() ? QVariant() : QVariant(shown);
    }
    default: return {};
    }
}

int EntryListModel::level(int) const { return 0; }

QIcon EntryListModel::icon(int) const { return {}; }

QString EntryListModel::description(int) const { return {}; }

EntryDelegate::EntryDelegate(int rowHeight, int indent, QObject* parent)
    : QStyledItemDelegate(parent), rowHeight_(rowHeight), indent_(indent)
{
}

QSize EntryDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QSize natural = QStyledItemDelegate::sizeHint(option, index);
    // With an indent of 10, a row at level 2 asks for 20 pixels more than its natural width.
    return {natural.width() + indent_ * index.data(EntryListModel::LevelRole).toInt(), rowHeight_};
}

void EntryDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem shifted = option;
    // The right edge stays put, so a deeper row is painted narrower.
    shifted.rect.setLeft(option.rect.left() + indent_ * index.data(EntryListModel::LevelRole).toInt());
    QStyledItemDelegate::paint(painter, shifted, index);
    if (!(option.state & QStyle::State_HasFocus) || !(option.state & QStyle::State_Selected))
        return;
    const QPalette::ColorGroup group = !(option.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : (option.state & QStyle::State_Active) ? QPalette::Active
                                                                               : QPalette::Inactive;
    painter->save();
    painter->setPen(QPen(option.palette.color(group, QPalette::HighlightedText), 1, Qt::DotLine));
    painter->setBrush(Qt::NoBrush);
    // A one-pixel pen draws one pixel past the rectangle's width: for 100 columns, 0 to 99, the
    // frame covers 1 to 98.
    painter->drawRect(shifted.rect.adjusted(1, 1, -2, -2));
    painter->restore();
}

}  // namespace kelvane::platform
