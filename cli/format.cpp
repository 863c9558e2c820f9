/*
 * Builds whole lines that start with ProgramName; only the name is escaped, so a message must
 * already be fit to print.
 */
#include "format.h"

#include "text.h"

namespace kelvane::cli {

std::string ErrorLine(std::string_view name, std::string_view message)
{
    std::string line(ProgramName);
    line += ": ";
    AppendEscaped(line, name);
    line.append(": ").append(message).append(".\n");
    return line;
}

std::string ProgramLine(std::string_view message)
{
    std::string line(ProgramName);
    line.append(": ").append(message).append("\n");
    return line;
}

}  // namespace kelvane::cli
