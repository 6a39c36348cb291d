#pragma once
// The document of one recipe for the word processor. We write it ourselves as RTF (which every word
// processor reads) and hand it to the desktop's program: the title in 18 points, then in 10 points the
// recipe's data as pairs of a bold label and a regular value, and the ingredients, preparation and tips
// texts. The file keeps the name the recipe screen has always given it, the recipe's code + ".doc":
// word processors recognise RTF by its content, whatever the extension says.

#include <QString>
#include <string>

namespace dbf {
class WorkArea;
}

namespace wordexport {

// The texts of the recipe sheets: categories 1..5, difficulty and calories 1..3, the season pattern
// ("Pri/   /Oto/   " for 1010). A code outside its list gives an empty text.
QString categoryText(const QString& replato);
QString seasonText(double reepoca);
QString difficultyText(double redificu);
QString calorieText(double recalori);

// The document's file name: the code without trailing blanks + ".doc". A code is typed by a person or
// comes in an exchange file, so anything in it that would lead out of the folder ("/", "\", control
// characters) becomes "_".
QString documentName(const QString& code);

// The RTF document of the recipe RE stands on (ASCII bytes; Windows-1252 letters escaped).
std::string recipeDocument(const dbf::WorkArea& re);

}  // namespace wordexport
