// ovdraw-png.h: writes an engine pixmap (premultiplied BGRA) as a PNG file.
#ifndef OVDRAW_PNG_H
#define OVDRAW_PNG_H

// Returns false (with errno or a zlib failure) when the file cannot be
// written; *not_regular, when given, tells that path names something that
// is no regular file (a FIFO, a device, a folder), which is left alone.
bool ovdraw_write_png(const char *path, const unsigned char *bgra, int width, int height,
                      bool *not_regular = nullptr);

#endif
