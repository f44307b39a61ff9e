// The store's PIN, read from the terminal without echo or from one line of
// standard input, and wiped when it goes.  It never comes from the command
// line, where other users could see it.
#ifndef OES_PIN_H
#define OES_PIN_H

#include <cstddef>

struct Pin
{
    char data[1024];
    size_t size = 0;

    Pin();
    ~Pin();
    Pin(const Pin &) = delete;
    Pin &operator=(const Pin &) = delete;
    bool operator==(const Pin &o) const;
    unsigned char *bytes() { return reinterpret_cast<unsigned char *>(data); }
};

// Prompts on the terminal (/dev/tty) with echo off.
bool readPinFromTerminal(const char *prompt, Pin &pin);
// The first line of standard input, without its line end.
bool readPinFromStdin(Pin &pin);

#endif
