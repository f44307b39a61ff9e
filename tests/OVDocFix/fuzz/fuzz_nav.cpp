// libFuzzer target: an OFD or PDF file through what a reader asks of its
// navigation, by the engine's own interface: the outline (every entry's
// title, position and actions), the document's open actions, and for its
// first pages whether they have open actions, those actions, and the
// links with every property of each.  Any failure must come back as an
// error or an empty answer, never as a crash or a hang.
#include "zel.h"

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/mman.h>
#include <unistd.h>

static void fuzz_actions(_zel_action_s *first)
{
    for (_zel_action_s *a = first; a; a = zel_action_next(a)) {
        int32_t r[4];
        zel_action_get_rect(a, r);
        uint32_t count = 0;
        if (zel_action_get_region_area_count(a, &count) == 0)
            for (uint32_t i = 0; i < count && i < 8; i++)
                zel_action_get_region_area(a, i, r);
        const char *type = nullptr, *bookmark = nullptr, *uri = nullptr, *base = nullptr, *name = nullptr;
        int page = 0;
        float zoom = 0;
        uint32_t id = 0, window = 0;
        const unsigned char *data = nullptr;
        int32_t length = 0, volume = 0, repeat = 0, sync = 0;
        int64_t op = 0;
        switch (zel_action_get_type(a)) {
        case 1: zel_action_get_dest(a, &type, &page, r, &zoom, &bookmark); break;
        case 2: zel_action_get_attachment_info(a, &id, &window); break;
        case 3: zel_action_get_uri(a, &uri, &base); break;
        case 4: zel_action_get_sound(a, &data, &length, &volume, &repeat, &sync, &name); break;
        case 5: zel_action_get_movie(a, &data, &length, &op, &name); break;
        }
    }
    zel_release_actions(first);
}

static void fuzz_outline(zel_document_s *d, fz_outline_s *node, int depth, int *budget)
{
    for (; node && depth < 32 && --*budget > 0; node = zel_outline_next(node)) {
        zel_outline_get_title(node);
        zel_outline_get_expanded(node);
        int page = 0, pos[2] = {0, 0};
        zel_outline_get_pos(d, node, &page, pos);
        fuzz_actions(zel_outline_to_actions(d, node));
        fuzz_outline(d, zel_outline_down(node), depth + 1, budget);
    }
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    zel_library_init(1, 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The engine opens files by name and reads them as it goes: the input
    // is a file in memory of this process.
    static const int fd = memfd_create("fuzz-nav", 0);
    if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != (ssize_t)size)
        return 0;
    char path[64];
    snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    zel_document_s *d = nullptr;
    if (zel_open_document(path, &d, 0) != 0 || !d) {
        if (d)
            zel_close_document(d);
        return 0;
    }
    fuzz_actions(zel_document_get_open_actions(d));
    int budget = 2000;
    fuzz_outline(d, zel_outline_root(d), 0, &budget);
    const int pages = zel_count_pages(d);
    for (int n = 1; n <= pages && n <= 3; n++) {
        fz_page_s *page = zel_load_page(d, n);
        if (!page)
            continue;
        zel_page_has_open_actions(page);
        fuzz_actions(zel_page_get_open_actions(page));
        fuzz_actions(zel_page_get_click_actions(page));
        zel_drop_page(page);
    }
    zel_close_document(d);
    return 0;
}
