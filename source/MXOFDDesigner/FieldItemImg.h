// The image field (type 3, record "ImageBox"): the picture family as it is.
#ifndef FIELDITEMIMG_H
#define FIELDITEMIMG_H

#include "FieldItemPicture.h"

class FieldItemImg : public FieldItemPicture
{
    Q_OBJECT
public:
    explicit FieldItemImg(MXDocViewScene *canvas);

    int typeId() const override { return 3; }
};

#endif // FIELDITEMIMG_H
