/*
 * Turns one recipe record into an RTF document in Windows-1252 bytes and picks the file name it is
 * saved under. recipeDocument reads the fields from the work area and turns the coded numbers into
 * words with categoryText, seasonText, difficultyText and calorieText. It writes bold label and
 * plain value pairs through Rtf, which escapes the text and emits the size and bold switches.
 * documentName builds the name from the recipe code.
 */
#include "recipes/wordexport.h"

#include <cmath>

#include "catalogues/recipelook.h"
#include "dbf/workarea.h"
#include "shell/codec.h"
#include "shell/msg.h"
#include "shell/pictures.h"

namespace wordexport {

namespace {

std::string rtrim(std::string s) {
    // With all blanks, find_last_not_of gives npos, and npos + 1 wraps to 0, so everything is
    // erased; an empty string stays empty.
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

QString nameOf(const QStringList& names, double code) {
    const double n = std::floor(code);
    // Only whole numbers from 1 to the list's size give a name: 2 gives names[1], while 0 or 2.5
    // give an empty string.
    if (n != code || n < 1 || n > names.size()) return {};
    return names[static_cast<int>(n) - 1];
}

// RTF text with the font switches the document needs: sizes in points, bold on or off. Text is
// Windows-1252 bytes; line breaks (CR LF, LF or CR) end paragraphs.
class Rtf {
  public:
    Rtf() {
        // One font table entry, f0, with paragraph and character formatting reset before any text.
        out_ =
            "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\froman Times New "
            "Roman;}}\r\n\\pard\\plain\\f0";
    }

    Rtf& size(int points) {
        // RTF counts half-points: 10 points is written as \fs20.
        out_ += "\\fs" + std::to_string(points * 2);
        return *this;
    }
    Rtf& bold(bool on) {
        out_ += on ? "\\b" : "\\b0";
        return *this;
    }
    Rtf& text(std::string_view bytes) {
        out_ += ' ';  // ends the control word before it
        for (size_t i = 0; i < bytes.size(); ++i) {
            const auto c = static_cast<unsigned char>(bytes[i]);
            // CR LF, a lone LF and a lone CR each end one paragraph; other bytes below 0x20 are
            // dropped.
            if (c == '\r' || c == '\n') {
                if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
                out_ += "\\par\r\n";
            } else if (c == '\t') {
                out_ += "\\tab ";
            } else if (c == '\\' || c == '{' || c == '}') {
                out_ += '\\';
                out_ += static_cast<char>(c);
            } else if (c >= 0x80) {
                static const char hex[] = "0123456789abcdef";
                out_ += "\\'";
                out_ += hex[c >> 4];
                out_ += hex[c & 15];
            } else if (c >= 0x20) {
                out_ += static_cast<char>(c);
            }
        }
        return *this;
    }
    Rtf& text(const QString& s) { return text(codec::toAnsi(s)); }

    // Returns a closed copy and leaves out_ as it was.
    std::string finish() { return out_ + "}\r\n"; }

  private:
    std::string out_;
};

}  // namespace

QString categoryText(const QString& replato) {
    static const QStringList names = {QStringLiteral("Ensaladas"), QStringLiteral("1er Plato"),
                                      QStringLiteral("2o Plato"), QStringLiteral("Postres"),
                                      QStringLiteral("Dulce")};
    bool ok = false;
    // " 3" gives "2o Plato"; text that is not a number gives an empty string.
    const int n = replato.trimmed().toInt(&ok);
    return ok ? nameOf(names, n) : QString();
}

QString seasonText(double reepoca) {
    if (std::floor(reepoca) != reepoca || reepoca < 0 || reepoca > 9999) return {};
    // The code is zero-padded to four digits, so 101 becomes "0101", and only codes in
    // seasonStrings are shown.
    const QString digits = QStringLiteral("%1").arg(static_cast<int>(reepoca), 4, 10, QLatin1Char('0'));
    if (!recipes::seasonStrings().contains(digits)) return {};
    static const char* seasons[] = {"Pri", "Ver", "Oto", "Inv"};
    QStringList parts;
    for (int i = 0; i < 4; ++i)
        parts << (digits[i] == QLatin1Char('1') ? QString::fromLatin1(seasons[i]) : QStringLiteral("   "));
    return parts.join(QLatin1Char('/'));
}

QString difficultyText(double redificu) {
    return nameOf({QStringLiteral("Sencillo"), QStringLiteral("Medio"), QStringLiteral("Dificil")}, redificu);
}

QString calorieText(double recalori) {
    return nameOf({QStringLiteral("Bajo"), QStringLiteral("Medio"), QStringLiteral("Alto")}, recalori);
}

QString documentName(const QString& code) {
    QString name = code;
    while (name.endsWith(QLatin1Char(' '))) name.chop(1);
    // Slashes and control characters become '_', so "AB/12" plus trailing blanks gives
    // "AB_12.doc".
    for (QChar& c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20) c = QLatin1Char('_');
    // a recipe without a code (older tables hold some) would give the hidden file ".doc"
    if (name.trimmed().isEmpty()) name = QStringLiteral("receta");
    return name + QStringLiteral(".doc");
}

std::string recipeDocument(const dbf::WorkArea& re) {
    // stored keeps the field's padding; trimmed drops the trailing blanks.
    auto stored = [&re](const char* field) { return re.getString(field); };
    auto trimmed = [&re](const char* field) { return rtrim(re.getString(field)); };
    Rtf doc;
    doc.size(18).bold(false).text(stored("RETITULO") + "\r\n");
    doc.size(10);
    // One pair: the bold label, the regular value, and the line break when the row ends there.
    auto pair = [&doc](const QString& label, const std::string& value, bool lineEnd) {
        // The CR LF added at a row's end becomes \par in Rtf.
        doc.bold(true).text(label).bold(false).text(lineEnd ? value + "\r\n" : value);
    };
    // The second pair of a row follows the first on the same line after two tabs.
    const QString tabs = QStringLiteral("\t\t");
    pair(QStringLiteral("Codigo: "), stored("RECODIGO"), false);
    pair(tabs + QStringLiteral("Tipo de plato: "),
         codec::toAnsi(categoryText(codec::fromAnsi(stored("REPLATO"))) + QStringLiteral(" / ")) +
             trimmed("RETIPO"),
         true);
    pair(QStringLiteral("Tipo de cocinado: "), trimmed("RETIPOCOC"), false);
    pair(tabs + QStringLiteral("C. Francesa: "), stored("REFRTIPO"), true);
    pair(QStringLiteral("Época: "), codec::toAnsi(seasonText(re.getNumber("REEPOCA"))), false);
    pair(tabs + QStringLiteral("Tiempo: "), stored("RETIEMPO"), true);
    pair(QStringLiteral("Dificultad: "), codec::toAnsi(difficultyText(re.getNumber("REDIFICU"))), false);
    pair(tabs + QStringLiteral("Precio estimado: "),
         codec::toAnsi(picture::format(re.getNumber("REPRECIO"), QStringLiteral("@E 99,999.99"))), true);
    pair(QStringLiteral("Calorias: "), codec::toAnsi(calorieText(re.getNumber("RECALORI"))), false);
    pair(tabs + QStringLiteral("Valoración: "), stored("REVALORAC"), true);
    pair(QStringLiteral("F. Preparación: "), re.getDate("REFCHPREP").toDmy(), false);
    pair(tabs + QStringLiteral("Comensales: "),
         codec::toAnsi(picture::format(re.getNumber("RECOMENS"), QStringLiteral("@E 999"))), true);
    pair(QStringLiteral("Autor: "), stored("REAUTOR"), true);
    pair(QStringLiteral("Publicación: "), stored("REPUBLICA"), true);
    pair(QStringLiteral("Enlace perm.: "), stored("REURL"), true);
    // The CR LF in these labels puts each long text in its own paragraph.
    pair(QStringLiteral("Ingredientes: \r\n"), stored("REINGRED"), true);
    pair(QStringLiteral("Preparación: \r\n"), stored("REPREPAR"), true);
    pair(QStringLiteral("Trucos: \r\n"), stored("RETRUCOS"), true);
    return doc.finish();
}

}  // namespace wordexport
