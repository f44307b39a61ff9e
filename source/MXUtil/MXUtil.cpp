#include "MXUtil.h"

MXUtil::MXUtil(QObject *parent) : QObject(parent) { }

bool MXUtil_Initialize()
{
    return true;
}

void MXUtil_Uninitialize() { }

bool MXCreateObject(const QString &, void **)
{
    return false;
}
