#include "oes-pin.h"

#include <openssl/crypto.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Reads up to a line end or the end of input; false when nothing came or
// the line does not fit.
bool readLine(int fd, Pin &pin)
{
    pin.size = 0;
    char c;
    bool any = false;
    for (;;) {
        const ssize_t n = read(fd, &c, 1);
        if (n < 0)
            return false;
        if (n == 0)
            break;
        any = true;
        if (c == '\n')
            break;
        if (pin.size + 1 >= sizeof pin.data)
            return false;
        pin.data[pin.size++] = c;
    }
    if (pin.size > 0 && pin.data[pin.size - 1] == '\r')
        --pin.size;
    c = 0;
    return any;
}

} // namespace

Pin::Pin()
{
    std::memset(data, 0, sizeof data);
}

Pin::~Pin()
{
    OPENSSL_cleanse(data, sizeof data);
    size = 0;
}

bool Pin::operator==(const Pin &o) const
{
    return size == o.size && CRYPTO_memcmp(data, o.data, size) == 0;
}

bool readPinFromTerminal(const char *prompt, Pin &pin)
{
    const int fd = open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct termios saved, quiet;
    const bool terminal = tcgetattr(fd, &saved) == 0;
    if (terminal) {
        quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(fd, TCSAFLUSH, &quiet);
    }
    // A prompt that cannot be shown does not stop the reading.
    ssize_t shown = write(fd, prompt, std::strlen(prompt));
    const bool ok = readLine(fd, pin);
    if (terminal)
        tcsetattr(fd, TCSAFLUSH, &saved);
    shown = write(fd, "\n", 1);
    (void)shown;
    close(fd);
    return ok;
}

bool readPinFromStdin(Pin &pin)
{
    return readLine(STDIN_FILENO, pin);
}
