#pragma once
// The authors table of the data store in a folder of its own, open with its name order under "AU", and
// the families' table beside it to be current.

#include <QTemporaryDir>
#include <filesystem>
#include <string>

#include "datastore/schema.h"
#include "dbf/workarea.h"

struct AuthorsTable {
    QTemporaryDir dir;
    dbf::Workspace ws;

    AuthorsTable() {
        for (const char* name : {"AUTORES", "GRUPOS"}) {
            const schema::TableDef* t = schema::find(name);
            const auto path = std::filesystem::path(dir.path().toStdString()) / t->fileName(".dbf");
            dbf::createTable(path, t->fields);
            ws.open(path, t->alias, false).createIndex(t->tags);
        }
    }
    dbf::WorkArea& au() { return *ws.find("AU"); }
    // One more author, as its editor stores it (Windows-1252).
    void add(const std::string& name, const std::string& country = "FRANCIA") {
        au().appendBlank();
        au().put("AUNOMBRE", dbf::Value(name));
        au().put("AUPAIS", dbf::Value(country));
        au().commit();
    }
};
