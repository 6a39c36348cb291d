/*
 * Turns stored recipe field values into the category names and bitmap resource names that the
 * recipe lists show. Numeric fields are rounded to the nearest whole number first. Difficulty and
 * calories are clamped into 1..3, and the season is matched against the sixteen four-character
 * binary strings. Selection, origin, image and express each pick one of two names by a single
 * test.
 */
#include "catalogues/recipelook.h"

#include <algorithm>
#include <cmath>

namespace recipes {

namespace {

// 0 (and anything below) counts as the first; a value past the list as the last, as the recipe lists of
// the catalogue screens show it.
int lookupPosition(double value, int count) {
    // Rounds first, then clamps into 1..count: with count 3, 2.6 gives 3, 0 or -4 gives 1, and 7
    // gives 3.
    return static_cast<int>(std::clamp<long>(std::lround(value), 1, count));
}

}  // namespace

// --- lookups ---------------------------------------------------------------------------------------

QString categoryName(const QString& replato) {
    static const QStringList names = {QStringLiteral("Entradas"), QStringLiteral("1er Plato"),
                                      QStringLiteral("2o Plato"), QStringLiteral("Postre"),
                                      QStringLiteral("Dulce"),    QStringLiteral("Otro")};
    const QString v = replato.trimmed();
    // An empty or "0" category shows the first name, so a blank field still reads as a category.
    if (v.isEmpty() || v == QLatin1String("0")) return names[0];
    bool ok = false;
    const int n = v.toInt(&ok);
    // The one-character test keeps "01" or "+1" from being mapped, even though toInt accepts them,
    // so they show as stored.
    if (ok && n >= 1 && n <= 6 && v.size() == 1) return names[n - 1];
    return v;
}

const QStringList& seasonStrings() {
    static const QStringList list = [] {
        QStringList l;
        // Index i holds i in binary padded to four: 5 is "101", padded to "0101".
        for (int i = 0; i < 16; ++i) l << QString::number(i, 2).rightJustified(4, QLatin1Char('0'));
        return l;
    }();
    return list;
}

int seasonPosition(double reepoca) {
    // STRZERO(n, 4): the number four wide with leading zeros; what does not fit is not a season.
    const long long n = std::llround(reepoca);
    // Numbers that need more than four digits can never match a season string.
    if (n < 0 || n > 9999) return 1;
    const QString text = QString::number(n).rightJustified(4, QLatin1Char('0'));
    const int i = static_cast<int>(seasonStrings().indexOf(text));
    // 101 pads to "0101", found at index 5, so position 6; 12 pads to "0012", not in the list, so
    // position 1.
    return i < 0 ? 1 : i + 1;
}

QString seasonBitmap(double reepoca) {
    // Position 1 maps back to index 0, so an unknown season shows the "0000" bitmap.
    return QStringLiteral("BR_EPOCA") + seasonStrings()[seasonPosition(reepoca) - 1];
}

QString difficultyBitmap(double redificu) {
    return QStringLiteral("BR_Dif%1").arg(lookupPosition(redificu, 3));
}

QString caloriesBitmap(double recalori) {
    return QStringLiteral("BR_CAL%1C").arg(lookupPosition(recalori, 3));
}

QString selectionBitmap(const QString& reselecc) {
    return reselecc.trimmed() == QLatin1String("X") ? QStringLiteral("BR_SEL1") : QStringLiteral("BR_SEL2");
}

QString originBitmap(double reincorp) {
    // Rounding means 1.6 counts as imported (2) and 2.4 as well.
    return std::lround(reincorp) == 2 ? QStringLiteral("BR_PROP2") : QStringLiteral("BR_PROP1");
}

QString imageBitmap(const QString& reimagen) {
    return reimagen.trimmed().isEmpty() ? QStringLiteral("BR_IMG2") : QStringLiteral("BR_IMG1");
}

QString expressBitmap(bool reexpres) {
    return reexpres ? QStringLiteral("BR_EXP1") : QStringLiteral("BR_EXP2");
}

}  // namespace recipes
