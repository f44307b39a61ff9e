/*
 * ovl.h: the OFD generator library (libovl.so).
 *
 * ovl_generate_ofd writes a new OFD file: the template at templatePath
 * with the values of the data document drawn into its pages as page
 * content.  The data is an XML document in UTF-8 whose root is
 * "OrvantaOfdDesigner" and whose element Page (pageID "1") holds one
 * element per DataRef, named after it, with the value as its text; empty
 * data fills nothing.  All three texts are NUL-terminated UTF-8 and
 * dataXmlLength is the data's length in bytes (at most 256 MiB).
 *
 * Call it on the thread of the program's QGuiApplication (a program
 * without one gets an offscreen one).  A failure leaves no file.
 */
#ifndef OVL_H
#define OVL_H

#ifdef __cplusplus
extern "C" {
#endif

enum {
    OVL_OK = 0,               /* the file is written */
    OVL_ERROR_ARGUMENT = 1,   /* a null text, a length that does not match,
                                 text that is not UTF-8, data over 256 MiB */
    OVL_ERROR_TEMPLATE = 2,   /* no readable template at templatePath */
    OVL_ERROR_DATA = 3,       /* the data does not parse, or its root is wrong */
    OVL_ERROR_VALUE = 4,      /* a value cannot be drawn (a picture too
                                 large, a text too long for a QR code) */
    OVL_ERROR_OUTPUT = 5      /* the output file could not be written */
};

#define OVL_MAX_DATA_BYTES (256 * 1024 * 1024)

__attribute__((visibility("default"))) int ovl_generate_ofd(const char *templatePath, const char *dataXml,
                                                            int dataXmlLength, const char *outputPath);

/*
 * After ovl_generate_ofd returned OVL_ERROR_VALUE on this thread: the
 * DataRef whose value could not be drawn (UTF-8, NUL-terminated, valid until
 * the thread's next call); "" after any other result.
 */
__attribute__((visibility("default"))) const char *ovl_failed_data_ref(void);

#ifdef __cplusplus
}
#endif

#endif /* OVL_H */
