/* Stand-in generators for the preview dialog's tests.  STUB_RESULT is the
 * answer; with STUB_COPY the template is copied to the output first;
 * without STUB_SYMBOL the library lacks ovl_generate_ofd; with STUB_FIELD it
 * names that DataRef as the value it refused. */
#include <stdio.h>

#ifdef STUB_SYMBOL
__attribute__((visibility("default"))) int ovl_generate_ofd(const char *templatePath, const char *dataXml,
                                                            int dataXmlLength, const char *outputPath)
{
    (void)dataXml;
    (void)dataXmlLength;
#ifdef STUB_COPY
    FILE *in = fopen(templatePath, "rb");
    FILE *out = in ? fopen(outputPath, "wb") : NULL;
    char buf[4096];
    size_t n;
    while (out && (n = fread(buf, 1, sizeof buf, in)) > 0)
        fwrite(buf, 1, n, out);
    if (out)
        fclose(out);
    if (in)
        fclose(in);
#else
    (void)templatePath;
    (void)outputPath;
#endif
    return STUB_RESULT;
}
#ifdef STUB_FIELD
__attribute__((visibility("default"))) const char *ovl_failed_data_ref(void)
{
    return STUB_FIELD;
}
#endif
#else
__attribute__((visibility("default"))) int ovl_something_else(void)
{
    return 0;
}
#endif
