/*
 * ofd-layer-hidden.cpp: page layers hidden on screen, by document.  The
 * designer hides a template's appearance layers while it shows the fields
 * itself; this is a display state only, never written.  The reader asks
 * it for every layer it draws, so it lives with the reader, apart from the
 * calls that set it (zel-page-layer.cpp).
 */
#include "ofd-imp.h"

#include <map>
#include <mutex>
#include <set>

namespace {

std::mutex ofd_hidden_lock;
std::map<const ofd_document *, std::set<uint32_t>> *ofd_hidden_layers;

} // namespace

bool ofd_layer_is_hidden(const ofd_document *doc, pugi::xml_node layer)
{
    std::lock_guard<std::mutex> hold(ofd_hidden_lock);
    if (!ofd_hidden_layers || ofd_hidden_layers->empty())
        return false;
    auto it = ofd_hidden_layers->find(doc);
    return it != ofd_hidden_layers->end() && it->second.count(ofd_attr(layer, "ID").as_uint(0));
}

void ofd_set_hidden_layers(const ofd_document *doc, const std::set<uint32_t> &ids)
{
    std::lock_guard<std::mutex> hold(ofd_hidden_lock);
    if (!ofd_hidden_layers)
        ofd_hidden_layers = new std::map<const ofd_document *, std::set<uint32_t>>;
    if (ids.empty())
        ofd_hidden_layers->erase(doc);
    else
        (*ofd_hidden_layers)[doc] = ids;
}
