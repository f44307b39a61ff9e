#ifndef MXPRODUCTVERSION_H
#define MXPRODUCTVERSION_H

// The suite's version text, as the home page, the about box and the
// embedding interface show it.
#define MIRVEX_PRODUCT_VERSION "3.0.0.120_20210511"

#endif // MXPRODUCTVERSION_H
