#pragma once
// A listing of plain text lines: the program's name, the date and the page in the header, a heading in
// large letters, then the lines under one column title. Shown in the preview, from which it prints.

#include <QString>
#include <QStringList>
#include <functional>

class TReport;

namespace reports {

struct TextListing {
    QString name;     // the document's name (the print queue shows it)
    QString heading;  // the large line above the column
    QString column;   // the column's title
    int width = 75;   // the column's width in characters
};

// `prepare` may set the report up further before it is built (tests take its pages from it).
void printTextList(const TextListing& listing, const QStringList& lines,
                   const std::function<void(TReport&)>& prepare = {});

}  // namespace reports
