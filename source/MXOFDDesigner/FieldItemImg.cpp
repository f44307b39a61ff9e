/*
 * Fills the picture field's defaults, then builds its property tree.
 */
#include "FieldItemImg.h"

FieldItemImg::FieldItemImg(MXDocViewScene *canvas)
    : FieldItemPicture(canvas)
{
    initProperties();
    buildPropertyTree();
}
