/*
 * Neutral defaults for a plug-in: empty texts, no page and handlers that do nothing, so a subclass
 * overrides just what it offers.
 */
#include "MXAbstractPlugin.h"

MXAbstractPlugin::MXAbstractPlugin(QObject *parent)
    : QObject(parent)
{
}

MXAbstractPlugin::~MXAbstractPlugin() = default;

void MXAbstractPlugin::initPlugin() { }

QString MXAbstractPlugin::icon()
{
    return QString();
}

QString MXAbstractPlugin::text()
{
    return QString();
}

QWidget *MXAbstractPlugin::funcArea()
{
    return nullptr;
}

QString MXAbstractPlugin::version()
{
    return QString();
}

void MXAbstractPlugin::funcBtnClicked() { }
