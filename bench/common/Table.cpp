/*
 * Collects a header and rows of byte-string cells. print then sizes each column to its widest cell
 * and writes the table as Markdown lines, with a separator whose colons mark right-aligned
 * columns.
 */
#include "common/Table.h"

namespace bench {

Table::Table(const QList<QByteArray> &header, const QByteArray &alignment)
    : m_header(header), m_alignment(alignment)
{
}

void Table::addRow(const QList<QByteArray> &cells)
{
    m_rows.append(cells);
}

void Table::print(std::FILE *out) const
{
    QList<qsizetype> widths;
    // The header alone sets the column count, and every column is at least 3 wide.
    for (const QByteArray &cell : m_header)
        widths.append(std::max<qsizetype>(3, cell.size()));
    for (const QList<QByteArray> &row : m_rows) {
        // Cells beyond the header's column count are ignored, and a short row leaves the remaining
        // widths as they are.
        for (qsizetype i = 0; i < row.size() && i < widths.size(); ++i)
            widths[i] = std::max(widths[i], row[i].size());
    }
    auto right = [this](qsizetype column) {
        // A column with no letter in alignment is left-aligned.
        return column < m_alignment.size() && m_alignment.at(column) == 'r';
    };
    auto line = [&](const QList<QByteArray> &cells) {
        QByteArray text = "|";
        for (qsizetype i = 0; i < widths.size(); ++i) {
            // value(i) gives an empty cell for a row shorter than the header.
            const QByteArray cell = cells.value(i);
            text += ' ' +
                    (right(i) ? cell.rightJustified(widths[i]) : cell.leftJustified(widths[i])) +
                    " |";
        }
        std::fprintf(out, "%s\n", text.constData());
    };
    line(m_header);
    QByteArray rule = "|";
    for (qsizetype i = 0; i < widths.size(); ++i)
        rule += QByteArray(widths[i] + 1, '-') + (right(i) ? ":|" : "-|");
    std::fprintf(out, "%s\n", rule.constData());
    for (const QList<QByteArray> &row : m_rows)
        line(row);
}

QByteArray fixed(double value, int decimals)
{
    // Rounds to a fixed number of decimals: fixed(3.14159, 2) gives "3.14".
    return QByteArray::number(value, 'f', decimals);
}

} // namespace bench
