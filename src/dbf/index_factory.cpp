// The production way of reaching CDX files; kept apart so that tests can link the work areas with an
// index of their own.
#include "dbf/workarea.h"

namespace dbf {

IndexFactory IndexFactory::standard() {
    return {[](const std::filesystem::path& p, const TagKindOf& kindOf) { return CdxFile::open(p, kindOf); },
            [](const std::filesystem::path& p) { return CdxFile::create(p); }};
}

}  // namespace dbf
