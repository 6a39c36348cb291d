/*
 * Defines the fixed layout of every table the data store knows: each table's name, two short
 * codes, its fields with their dBase type, width and decimals, and its indexes as a tag, a key
 * expression and a condition. build() assembles the list once, tables() keeps it for the rest of
 * the run, and find() looks a table up by name without regard to case. Field definitions come from
 * the one-letter helpers, and ESCANDA and TEMPESC share one field list. openAllOrder() gives the
 * order in which tables are opened together.
 */
#include "datastore/schema.h"

#include <cctype>

namespace schema {

namespace {

using dbf::FieldDef;
using dbf::FieldType;

// Widths are narrowed to uint8_t, so each must lie within 0–255; a Character field gets no
// decimals.
FieldDef C(const char* name, int width) {
    return {name, FieldType::Character, static_cast<uint8_t>(width), 0};
}
// Decimals default to 0, so N("RENUMERO", 4) is a whole number four places wide.
FieldDef N(const char* name, int width, int decimals = 0) {
    return {name, FieldType::Numeric, static_cast<uint8_t>(width), static_cast<uint8_t>(decimals)};
}
// Date, Logical and Memo fields have fixed widths (8, 1 and 10) and take no width from the caller.
FieldDef D(const char* name) {
    return {name, FieldType::Date, 8, 0};
}
FieldDef L(const char* name) {
    return {name, FieldType::Logical, 1, 0};
}
FieldDef M(const char* name) {
    return {name, FieldType::Memo, 10, 0};
}

// Shared by ESCANDA and TEMPESC, which extends it with four more fields at its end, so the first
// 14 fields of both tables match in name, type and order.
std::vector<FieldDef> escandaFields() {
    return {C("ESRECETA", 10),   C("ESUSUARIO", 5),  C("ESINGRED", 6),     N("ESCANTIDAD", 12, 3),
            L("ESCANFIJA"),      C("ESUNIDAD", 10),  N("ESPRECIO", 10, 2), N("ESKCAL", 8, 2),
            C("ESINDENOMI", 30), C("ESPROVEED", 50), N("ESDIA", 1),        N("ESCOMIDA", 1),
            D("ESFECHA"),        C("ESHORA", 5)};
}

// Index entries are {tag, key expression, condition}; an empty condition puts every row in the
// index. The key expressions spell field names in mixed case (Prlocali for PRLOCALI, retitulo for
// RETITULO), so whatever evaluates them must match field names without regard to case.
std::vector<TableDef> build() {
    std::vector<TableDef> t;

    t.push_back(
        {"ALIMENTO",
         "AL",
         "al",
         {C("ALCODIGO", 6), C("ALTIPO", 20),   C("ALALIMENTO", 40), C("ALUNIDAD", 10),  N("ALPRECIO", 8, 2),
          D("ALULTCOM"),    N("ALKCAL", 9, 2), N("ALPROT", 9, 2),   N("ALHC", 9, 2),    N("ALGT", 9, 2),
          N("ALGS", 9, 2),  N("ALGMI", 9, 2),  N("ALGPI", 9, 2),    N("ALCOL", 9, 2),   N("ALFIB", 9, 2),
          N("ALNA", 9, 2),  N("ALCA", 9, 2),   C("ALPROVEED", 50),  C("ALCODPROV", 40), C("ALUBICACI", 40),
          C("ALACCION", 8), N("ALSTOCK", 6, 2)},
         {{"AL01", "UPPER( AlAlimento )", ""},
          {"AL02", "UPPER( AlTipo+AlAlimento )", ""},
          {"AL03", "UPPER( AlCodigo )", ""},
          {"AL04", "DtoS( AlUltCom )", ""},
          {"AL05", "UPPER( AlProveed+AlAlimento )", ""},
          {"AL06", "UPPER( AlUbicaci+AlAlimento )", ""},
          {"AL07", "UPPER( AlAccion+AlAlimento )", ""}}});

    t.push_back(
        {"AUTORES",
         "AU",
         "au",
         {C("AUNOMBRE", 50), C("AUNOTAS", 255), C("AUDIRECC", 50), C("AUTELEFONO", 30), C("AULOCALI", 50),
          C("AUPAIS", 30), C("AUEMAIL", 50), C("AUURL", 80), N("AURECETAS", 5)},
         {{"nombre", "UPPER(AuNombre)", ""}, {"pais", "UPPER(AuPais)", ""}, {"url", "UPPER(AuURL)", ""}}});

    // Its "duplica" key joins recipe and ingredient, so one recipe with the same ingredient twice
    // gives two equal keys there.
    t.push_back({"ESCANDA",
                 "ES",
                 "es",
                 escandaFields(),
                 {{"receta", "UPPER(EsReceta)", ""},
                  {"ingred", "UPPER(EsIngred)", ""},
                  {"duplica", "UPPER(EsReceta+EsIngred)", ""}}});

    t.push_back(
        {"GRUPOS", "GR", "gr", {C("GRTIPO", 20), N("GRALIMENT", 5)}, {{"GR01", "UPPER( GrTipo )", ""}}});

    t.push_back({"INGREDIP",
                 "IP",
                 "ig",
                 {C("IPINGRED", 30), N("IPRECETAS", 5)},
                 {{"IP01", "UPPER( IpIngred )", ""}}});

    // A copy, so the appended fields never reach the ESCANDA definition.
    std::vector<FieldDef> tempesc = escandaFields();
    tempesc.insert(tempesc.end(),
                   {N("ESSTOCK", 6, 2), C("ESCODPROV", 40), C("ESUBICACI", 40), C("ESACCION", 8)});
    // Several keys here join DtoS of a date with a time and names; DtoS gives YYYYMMDD, so a date
    // and time such as 20240105 + "09:30" sort in time order before the name.
    t.push_back({"TEMPESC",
                 "TS",
                 "ts",
                 tempesc,
                 {{"TS01", "UPPER(EsIndenomi)", ""},
                  {"TS02", "UPPER(EsIngred)", ""},
                  {"TS03", "UPPER(EsProveed)+Upper(EsIngred)", ""},
                  {"TS04", "Dtos(EsFecha)+EsHora+UPPER(EsProveed)+Upper(EsIngred)", ""},
                  {"TS05", "UPPER(EsProveed)+Dtos(EsFecha)+EsHora+Upper(EsReceta)+Upper(EsIngred)", ""}}});

    // The only table built with no indexes; its rows are single 81-character lines.
    t.push_back({"INTERMED", "MD", "in", {C("LINEA", 81)}, {}});

    // PL1 to PL6 each index by type only the rows whose PLPLATO is that digit, while PL0 covers
    // every row keyed by dish then type, and PL7 by type alone.
    t.push_back({"PLATOS",
                 "PL",
                 "pl",
                 {C("PLPLATO", 1), C("PLTIPO", 30), N("PLRECETAS", 5)},
                 {{"PL0", "UPPER(PlPlato+PlTipo)", ""},
                  {"PL1", "UPPER(PlTipo)", "PlPlato==\"1\""},
                  {"PL2", "UPPER(PlTipo)", "PlPlato==\"2\""},
                  {"PL3", "UPPER(PlTipo)", "PlPlato==\"3\""},
                  {"PL4", "UPPER(PlTipo)", "PlPlato==\"4\""},
                  {"PL5", "UPPER(PlTipo)", "PlPlato==\"5\""},
                  {"PL6", "UPPER(PlTipo)", "PlPlato==\"6\""},
                  {"PL7", "UPPER(PlTipo)", ""}}});

    // Str(n,2) pads each number to two places (5 gives " 5"), so FR0 sorts by FRN1, then FRN2 and
    // so on, with the type breaking ties.
    t.push_back({"FRANCESA",
                 "FR",
                 "fr",
                 {N("FRN1", 2), N("FRN2", 2), N("FRN3", 2), N("FRN4", 2), N("FRN5", 2), C("FRTIPO", 30),
                  L("FRHOJA"), N("FRRECETAS", 5)},
                 {{"FR0", "Str(FRN1,2)+Str(FRN2,2)+Str(FRN3,2)+Str(FRN4,2)+Str(FRN5,2)+FrTipo", ""},
                  {"FR1", "UPPER(FrTipo)", ""}}});

    t.push_back({"PROVEED",
                 "PR",
                 "pr",
                 {C("PRNOMBRE", 50), N("PRALIMENT", 5), C("PRNOTAS", 255), C("PRCIF", 12), C("PRDIRECC", 50),
                  C("PRTELEFONO", 30), C("PRFAX", 30), C("PRLOCALI", 50), C("PRPAIS", 30), C("PREMAIL", 50),
                  C("PRURL", 80)},
                 {{"nombre", "UPPER(PrNombre)", ""},
                  {"pais", "UPPER(PrPais)", ""},
                  {"locali", "UPPER(Prlocali)", ""}}});

    t.push_back({"PUBLICA",
                 "PU",
                 "pu",
                 {C("PUNOMBRE", 50), C("PUPERIOD", 10), N("PUPRECIO", 8, 2), N("PUTIPO", 1),
                  C("PUEDITOR", 50), C("PUDIRECC", 50), C("PULOCALI", 50), C("PUPAIS", 20),
                  C("PUTELEFONO", 30), C("PUFAX", 30), C("PUEMAIL", 50), C("PUURL", 50), C("PUNOTAS", 255),
                  L("PUSUSCRIP"), N("PUPRESUS", 8, 2), D("PUFCHPAGO"), D("PUFCHCAD"), N("PURECETAS", 5)},
                 {{"PU1", "UPPER(PuNombre)", ""},
                  {"PU2", "UPPER(PuPais)", ""},
                  {"PU3", "UPPER(PuPeriod)", ""},
                  {"PU4", "DtoS(PuFchCad)", ""}}});

    // The only table in this list with Memo fields (REINGRED, REPREPAR, RETRUCOS, REVINO), so it
    // is the only one for which hasMemo() is true.
    t.push_back({"RECETAS",
                 "RE",
                 "re",
                 {C("RECODIGO", 10),   C("RETITULO", 60),   C("REPLATO", 1),    C("RETIPO", 30),
                  C("RETIPOCOC", 30),  N("REEPOCA", 4),     C("REINGPRI", 20),  N("RECOMENS", 3),
                  M("REINGRED"),       M("REPREPAR"),       C("RETIEMPO", 10),  N("REDIFICU", 1),
                  N("REPRECIO", 8, 2), N("REPPC", 8, 2),    N("RECALORI", 1),   M("RETRUCOS"),
                  M("REVINO"),         C("REPUBLICA", 50),  C("REAUTOR", 50),   C("REFRCARGO", 10),
                  C("REFRTIPO", 30),   C("REEMAIL", 50),    C("REPAIS", 20),    N("RENUMERO", 4),
                  N("REPAGINA", 4),    C("RESELECC", 1),    C("REIMAGEN", 120), N("REESCAN", 8, 2),
                  N("REMULTIP", 5, 2), N("REPFINAL", 8, 2), C("REREFEREN", 20), C("REANOTACI", 60),
                  D("REFCHPREP"),      C("REVALORAC", 20),  N("REVAORDEN", 2),  C("REUSUARIO", 5),
                  N("REINCORP", 1),    C("REFICHERO", 12),  D("REFCHINCO"),     L("REEXPRES"),
                  C("REDIETAS", 200),  C("REURL", 90),      N("RECOMESC", 3)},
                 {{"RE01", "UPPER(ReTitulo)", ""},
                  {"RE02", "UPPER(ReCodigo)", ""},
                  {"RE03", "UPPER(RePlato+Retipo+ReTitulo)", ""},
                  {"RE04", "UPPER(ReTipoCoc+ReTitulo)", ""},
                  {"RE05", "UPPER(ReFrTipo+ReTitulo)", ""},
                  {"RE06", "UPPER(ReIngPri+ReTitulo)", ""},
                  {"RE07", "UPPER(ReAutor+ReTitulo)", ""},
                  {"RE08", "UPPER(RePublica+ReTitulo)", ""},
                  {"RE09", "StrZero(ReVaOrden,2)+ReTitulo", ""},
                  {"RE10", "UPPER(ReReferen)", ""},
                  {"RE11", "UPPER(retitulo)", "ReSelecc == \"X\""},
                  {"RE12", "UPPER(retipo+retitulo)", ""},
                  {"RE13", "UPPER(revalorac+retitulo)", ""}}});

    // VA01 keys on the number alone, not on a string, unlike every other key in this table.
    t.push_back({"VALORAC",
                 "VA",
                 "va",
                 {N("VAORDEN", 2), C("VAVALORAC", 20), N("VARECETAS", 5)},
                 {{"VA01", "Vaorden", ""}, {"VA02", "UPPER(VaValorac)", ""}}});

    t.push_back({"MENUS",
                 "ME",
                 "me",
                 {C("MECODIGO", 10), C("MEDESCRIP", 60), D("MEFCHPREP"), N("MECOMENS", 3)},
                 {{"ME01", "Upper(MeCodigo)", ""},
                  {"ME02", "UPPER(MeDescrip)", ""},
                  {"ME03", "DtoS(MeFchPrep)", ""}}});

    t.push_back({"RECEMENU",
                 "RM",
                 "rm",
                 {C("RMMECODIGO", 10), C("RMRECODIGO", 10), N("RMCOMENSAL", 3)},
                 {{"RM01", "Upper(RmMeCodigo)", ""}}});

    t.push_back({"MENUSEM",
                 "MS",
                 "ms",
                 {C("MSCODIGO", 10), C("MSDESCRIP", 60), D("MSFCHPREP"), N("MSCOMENS", 3)},
                 {{"MS01", "Upper(MsCodigo)", ""},
                  {"MS02", "UPPER(MsDescrip)", ""},
                  {"MS03", "DtoS(MsFchPrep)", ""}}});

    t.push_back({"REMESEM",
                 "RS",
                 "rs",
                 {C("RSMSCODIGO", 10), C("RSRECODIGO", 10), N("RSDIA", 1), N("RSCOMIDA", 1), D("RSFECHA"),
                  C("RSHORA", 5), N("RSCOMENSAL", 3)},
                 {{"RS01", "Upper(RsMsCodigo)+Upper(RsReCodigo)", ""}}});

    t.push_back(
        {"DIETAS", "DI", "di", {C("DIDIETA", 20), N("DIRECETAS", 5)}, {{"DI01", "Upper(DiDieta)", ""}}});

    t.push_back(
        {"UBICACI", "UB", "ub", {C("UBUBICACI", 40), N("UBALIMENT", 5)}, {{"UB01", "Upper(UbUbicaci)", ""}}});

    t.push_back(
        {"ACCION", "AC", "ac", {C("ACACCION", 8), N("ACALIMENT", 5)}, {{"AC01", "Upper(AcAccion)", ""}}});

    return t;
}

// The cast to unsigned char keeps bytes above 127 (such as UTF-8 in names) from reaching
// std::tolower as negative values, which would be undefined.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

// Goes through every field and stops at the first Memo.
bool TableDef::hasMemo() const {
    for (const auto& f : fields)
        if (f.type == dbf::FieldType::Memo) return true;
    return false;
}

// Lower-cases only the table name and appends the extension as given: "RECETAS" with ".dbf" gives
// "recetas.dbf", so the caller supplies the dot.
std::string TableDef::fileName(std::string_view ext) const {
    return lower(name) + std::string(ext);
}

// Built on the first call and kept in a function-local static, whose initialisation C++ makes
// happen once even across threads; the reference and every pointer find() returns stay valid until
// the program ends.
const std::vector<TableDef>& tables() {
    static const std::vector<TableDef> all = build();
    return all;
}

// Both sides are lower-cased, so "recetas", "Recetas" and "RECETAS" all find the same table; an
// unknown name gives nullptr, which the caller must check.
const TableDef* find(std::string_view name) {
    const std::string wanted = lower(name);
    // A linear scan that lower-cases each table name again on every call; with twenty tables it
    // stops at the first match.
    for (const auto& t : tables())
        if (lower(t.name) == wanted) return &t;
    return nullptr;
}

// Lists every table that build() defines except INTERMED, in an order of its own that differs from
// the build order, which is the order tables are opened in when all are opened together.
const std::vector<std::string>& openAllOrder() {
    static const std::vector<std::string> order = {"AUTORES",  "PUBLICA",  "PLATOS",   "RECETAS", "ESCANDA",
                                                   "GRUPOS",   "ALIMENTO", "PROVEED",  "TEMPESC", "VALORAC",
                                                   "FRANCESA", "MENUS",    "RECEMENU", "MENUSEM", "REMESEM",
                                                   "INGREDIP", "DIETAS",   "UBICACI",  "ACCION"};
    return order;
}

}  // namespace schema
