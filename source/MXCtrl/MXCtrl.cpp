/*
 * Start-up has nothing to prepare and reports success; shutdown releases nothing.
 */
#include "MXCtrl.h"

bool MXCtrl_Initialize()
{
    return true;
}

void MXCtrl_Uninitialize()
{
}
