#pragma once
// A recipe table of n rows for the grid benchmarks, in a folder of its own: code, title (counting in
// another order than the codes), author, price, date and the express flag, with the TITULO and
// CODIGO tags; opened again under RE, so the grid starts from a table just opened.

#include <QTemporaryDir>
#include <filesystem>
#include <string>

#include "dbf/workarea.h"

struct RecipeTable {
    QTemporaryDir dir;
    dbf::Workspace ws;
    dbf::WorkArea* area = nullptr;

    explicit RecipeTable(int n) {
        const std::filesystem::path table = dir.filePath("recetas.dbf").toStdString();
        dbf::createTable(table, {{"RECODIGO", dbf::FieldType::Character, 10, 0},
                                 {"RETITULO", dbf::FieldType::Character, 60, 0},
                                 {"REAUTOR", dbf::FieldType::Character, 40, 0},
                                 {"REPRECIO", dbf::FieldType::Numeric, 9, 2},
                                 {"REFECHA", dbf::FieldType::Date, 8, 0},
                                 {"REEXPRES", dbf::FieldType::Logical, 1, 0}});
        auto& a = ws.open(table, "RE", false);
        for (int i = 1; i <= n; ++i) {
            a.appendBlank();
            a.put("RECODIGO", std::to_string(i).insert(0, 1, 'R'));
            a.put("RETITULO", "Receta numero " + std::to_string(i * 7919LL % n));
            a.put("REAUTOR", std::string("Autor ") + std::to_string(i % 500));
            a.put("REPRECIO", (i % 100000) * 0.37);  // within what the field holds
            a.put("REFECHA", dbf::Date{2015, 1 + i % 12, 1 + i % 28});
            a.put("REEXPRES", i % 3 == 0);
        }
        a.commit();
        a.createIndex({{"TITULO", "UPPER(RETITULO)", ""}, {"CODIGO", "UPPER(RECODIGO)", ""}});
        ws.closeAll();
        area = &ws.open(table, "RE");
    }
};
