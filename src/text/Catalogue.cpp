/*
 * Builds one table of texts per layer by including its .def list under a local QRT_MSG. The
 * layer's enum is made from the same list, so an id's value is its row in the table and Lookup
 * needs no search. AllMessages includes the lists again under another QRT_MSG to collect every
 * entry with its layer and name.
 */
#include <cstddef>

#include "text/CliMsg.h"
#include "text/FileMsg.h"
#include "text/LinkMsg.h"
#include "text/ModelMsg.h"
#include "text/OpsMsg.h"
#include "text/ProtocolMsg.h"
#include "text/SimMsg.h"

namespace {

// Each table ends with an empty entry, so that a layer without messages still has one.
#define QRT_MSG(id, ru, en) MessageText{ru, en},
constexpr MessageText kLink[] = {
#include "text/catalogue/link.def"
    {}};
constexpr MessageText kProtocol[] = {
#include "text/catalogue/protocol.def"
    {}};
constexpr MessageText kModel[] = {
#include "text/catalogue/model.def"
    {}};
constexpr MessageText kFile[] = {
#include "text/catalogue/file.def"
    {}};
constexpr MessageText kOps[] = {
#include "text/catalogue/ops.def"
    {}};
constexpr MessageText kCli[] = {
#include "text/catalogue/cli.def"
    {}};
constexpr MessageText kSim[] = {
#include "text/catalogue/sim.def"
    {}};
#undef QRT_MSG

// Gives an empty message for an id past the list. With two messages N is 3: ids 0 and 1 pass the
// test, while 2 fails it because 2 + 1 is not below 3.
template <class Id, std::size_t N>
MessageText At(const MessageText (&table)[N], Id id) {
    const auto i = static_cast<std::size_t>(id);
    return i + 1 < N ? table[i] : MessageText{};
}

}  // namespace

MessageText Lookup(LinkMsg id) {
    return At(kLink, id);
}
MessageText Lookup(ProtocolMsg id) {
    return At(kProtocol, id);
}
MessageText Lookup(ModelMsg id) {
    return At(kModel, id);
}
MessageText Lookup(FileMsg id) {
    return At(kFile, id);
}
MessageText Lookup(OpsMsg id) {
    return At(kOps, id);
}
MessageText Lookup(CliMsg id) {
    return At(kCli, id);
}
MessageText Lookup(SimMsg id) {
    return At(kSim, id);
}

std::vector<CatalogueEntry> AllMessages() {
    std::vector<CatalogueEntry> all;
// The name layer is resolved where the list is included, so each block below declares its own
// before its #include.
#define QRT_MSG(id, ru, en) all.push_back({layer, #id, MessageText{ru, en}});
    // A layer without messages leaves its name unused.
    {
        [[maybe_unused]] const std::string_view layer = "link";
#include "text/catalogue/link.def"
    }
    {
        [[maybe_unused]] const std::string_view layer = "protocol";
#include "text/catalogue/protocol.def"
    }
    {
        [[maybe_unused]] const std::string_view layer = "model";
#include "text/catalogue/model.def"
    }
    {
        [[maybe_unused]] const std::string_view layer = "file";
#include "text/catalogue/file.def"
    }
    {
        [[maybe_unused]] const std::string_view layer = "ops";
#include "text/catalogue/ops.def"
    }
    {
        [[maybe_unused]] const std::string_view layer = "cli";
#include "text/catalogue/cli.def"
    }
    {
        [[maybe_unused]] const std::string_view layer = "sim";
#include "text/catalogue/sim.def"
    }
#undef QRT_MSG
    return all;
}
