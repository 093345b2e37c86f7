#pragma once

#include <QString>

// What zelkoran-cli writes: results on stdout, one line per problem on stderr.
namespace cli {

// The text on stdout, as UTF-8.
void printOut(const QString &text);
// One line on stderr: "zelkoran-cli: <what>" (stdout is flushed first, so the two keep their
// order on a terminal).
void complain(const QString &what);
// Text from the network made safe for a terminal: control characters as "\xHH".
QString printable(const QString &text);
// "\"text\"".
QString quoted(const QString &text);

} // namespace cli
