#pragma once
// A table of results as benchmarks print it: Markdown, each column as wide as its widest cell, so
// that it reads in a terminal and renders in a document alike.

#include <QByteArray>
#include <QList>

#include <cstdio>

namespace bench {

class Table
{
public:
    // The header's cells; alignment has one letter per column, 'l' (left) or 'r' (right, for
    // figures).
    Table(const QList<QByteArray> &header, const QByteArray &alignment);

    void addRow(const QList<QByteArray> &cells);
    void print(std::FILE *out = stdout) const;

private:
    QList<QByteArray> m_header;
    QByteArray m_alignment;
    QList<QList<QByteArray>> m_rows;
};

// A figure with the given number of decimals ("12.35").
QByteArray fixed(double value, int decimals);

} // namespace bench
