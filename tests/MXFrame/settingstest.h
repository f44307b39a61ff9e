// Fixtures of the settings' tests: "AppSet" sections built from their
// groups, a one-line summary of every stored setting, and a document window
// that records what is asked of it.
#ifndef SETTINGSTEST_H
#define SETTINGSTEST_H

#include "MXDocViewScene.h"
#include "MXDocument.h"
#include "MXSetting.h"
#include "OfdChildFrame.h"

#include <QDomDocument>
#include <QStringList>
#include <QTextStream>

#include <functional>

namespace SettingsTest {

// Groups as a user's file may hold them (names are free; only positions
// count).
const char kView[] = "<ViewSet><PageLayout>2</PageLayout><DefaultZoomMode>1</DefaultZoomMode>"
                     "<DefaultZoomPercent>150</DefaultZoomPercent>"
                     "<DefaultpPageBG>#112233</DefaultpPageBG></ViewSet>";
const char kCommon[] = "<CommonSet><SaveDocIntervalEnable>1</SaveDocIntervalEnable>"
                       "<SaveDocIntervalMin>10</SaveDocIntervalMin>"
                       "<IsSaveDocBeforeClose>1</IsSaveDocBeforeClose>"
                       "<IsShowMousePos>1</IsShowMousePos>"
                       "<AutoLineReaderEnable>1</AutoLineReaderEnable>"
                       "<AutoLineReaderSize>30</AutoLineReaderSize>"
                       "<IsFullScreenInOther>1</IsFullScreenInOther></CommonSet>";
const char kSign[] = "<SignSet><CheckSignOnOpen>0</CheckSignOnOpen>"
                     "<CheckSignOnPrint>1</CheckSignOnPrint><ShowDeleteSign>0</ShowDeleteSign></SignSet>";
const char kServer[] = "<ServerSet><AuthAddress>https://auth.test</AuthAddress>"
                       "<ResAddress>https://res.test</ResAddress>"
                       "<gzAddress>https://login.test</gzAddress></ServerSet>";
const char kLog[] = "<LogSet><Enable>1</Enable></LogSet>";
const char kNetwork[] = "<Network><TransferTimeout>5</TransferTimeout><TrustedCaFile/></Network>";

// A configuration document whose "AppSet" holds inner.
inline QDomDocument configWith(const QString &inner)
{
    QDomDocument doc;
    doc.setContent(QStringLiteral("<config><AppSet>%1</AppSet></config>").arg(inner));
    return doc;
}

inline QDomNode appSetOf(const QDomDocument &doc)
{
    return doc.documentElement().firstChildElement(QStringLiteral("AppSet"));
}

// The "AppSet" element as compact text.
inline QString appSetText(const QDomDocument &doc)
{
    QString text;
    QTextStream stream(&text);
    appSetOf(doc).save(stream, -1);
    return text;
}

// Every stored setting in one line; an address equal to the build's
// default shows as "default".
inline QString summary(const MXSetting &s)
{
    auto address = [](const QString &value, const QString &fallback) {
        return value == fallback ? QStringLiteral("default") : value;
    };
    return QStringLiteral("layout=%1 mode=%2 zoom=%3 bg=%4 autosave=%5 min=%6 close=%7 mouse=%8 "
                          "reader=%9/%10 full=%11 sign=%12/%13/%14 auth=%15 res=%16 gz=%17")
        .arg(s.PageLayout)
        .arg(s.DefaultZoomMode)
        .arg(s.DefaultZoomPercent)
        .arg(s.DefaultpPageBG)
        .arg(int(s.SaveDocIntervalEnable))
        .arg(s.SaveDocIntervalMin)
        .arg(int(s.IsSaveDocBeforeClose))
        .arg(s.IsShowMousePos)
        .arg(int(s.AutoLineReaderEnable))
        .arg(s.AutoLineReaderSize)
        .arg(s.IsFullScreenInOther)
        .arg(int(s.CheckSignOnOpen))
        .arg(int(s.CheckSignOnPrint))
        .arg(int(s.ShowDeleteSign))
        .arg(address(s.AuthAddress, MXSetting::defaultAuthAddress()))
        .arg(address(s.ResAddress, MXSetting::defaultResAddress()))
        .arg(address(s.gzAddress, MXSetting::defaultLoginAddress()));
}

// An OFD window that notes, in order, each zoom change of its document and
// each ribbon refresh, with the view's reading and zoom mode at that
// moment; and that counts its saves, running a hook inside the first.
class RecordingWindow : public OfdChildFrame
{
public:
    using OfdChildFrame::OfdChildFrame;

    QStringList calls;
    int saves = 0;
    std::function<void()> onSave;

    void record(const QString &what)
    {
        MXDocViewScene *view = getView();
        calls << QStringLiteral("%1 layout=%2 mode=%3").arg(what).arg(view->readMode()).arg(view->zoomMode());
    }
    void watchScale()
    {
        connect(getDoc(), &MXDocument::scaleChanged, this,
            [this](float scale) { record(QStringLiteral("scale %1").arg(double(scale))); });
    }
    void updateRibbons(int mask) override { record(QStringLiteral("ribbons 0x%1").arg(mask, 0, 16)); }
    bool save() override
    {
        ++saves;
        if (onSave)
            onSave();
        return true;
    }
};

} // namespace SettingsTest

#endif // SETTINGSTEST_H
