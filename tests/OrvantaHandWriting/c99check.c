/* Built as strict C99 with warnings as errors: the library's header is
 * plain C.  The test calls it to see a C caller drive a stroke. */
#include "OrvantaHandWriting.h"

#include <stddef.h>

static void countElement(void *user)
{
    ++*(int *)user;
}

int c99check_strokeEvents(void)
{
    ovLineListener table = {countElement, countElement, NULL, NULL, countElement, countElement,
                            countElement, NULL};
    ovHandwriting handle = NULL;
    int events = 0;
    ovCreateHandwriting(&handle);
    if (!handle)
        return -1;
    ovSetLineListener(handle, &table, &events);
    ovLineDown(handle, 0.0f, 0.0f, 1.0f);
    ovLineMove(handle, false, 10.0f, 0.0f, 1.0f);
    ovLineUp(handle, true, 20.0f, 0.0f, 1.0f);
    ovFreeHandwriting(handle);
    /* beginning, prepare, close, fill, end */
    return events;
}
