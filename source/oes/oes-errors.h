// The texts of the result codes (UTF-8, Chinese, as the dialogs show them).
#ifndef OES_ERRORS_H
#define OES_ERRORS_H

namespace oes {

// Null for a code the component does not know.
const char *errorText(long code);

} // namespace oes

#endif
