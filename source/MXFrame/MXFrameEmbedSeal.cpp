// The embedding calls about seals: placing and removing them through the
// active window, and what the seal components offer.  Key passwords are
// handed on and never logged.

#include "MXFrame.h"

#include "MXFrameEmbed_p.h"
#include "MXSealRecords.h"
#include "MXSign.h"
#include "MXSignatureDlg.h"
#include "OESPluginManager.h"

#include <QSet>
#include <QStackedWidget>

using MXEmbed::forward;
using MXEmbed::line;
using MXEmbed::Secret;
using W = MXFixedChildFrame;

// Made on the first call and kept in m_embedSign, so SignatureNames and GetKeyCount work on the
// same object. The pointer is only lent to them; they must not delete it.
MXSign *MXFrame::embedSign()
{
    // One service for the frame's life, however often a page asks: a
    // service per call would pile up until the frame goes.
    if (!m_embedSign)
        m_embedSign = new MXSign(this);
    return m_embedSign;
}

// Needs no active window: the id goes to each document window in the stack, not just the one in
// front. It is not stored in the frame here, so a window opened later does not get it from this
// call.
void MXFrame::setSealId(const QString &sealId)
{
    MXEmbed::log(line("MXFrame::setSealId", sealId));
    QStackedWidget *stack = frameStack();
    for (int i = 0; stack && i < stack->count(); ++i) {
        // The cast gives null for a stack page that is no document window, which is then skipped.
        if (auto *window = qobject_cast<W *>(stack->widget(i)))
            window->setSealId(sealId);
    }
}

bool MXFrame::ShowSignDlg(int type)
{
    return forward(this, line("MXFrame::ShowSignDlg", type), false, [=](W *w) { return w->ShowSignDlg(type); });
}

int MXFrame::CreateSignature(int index, QString pwd, int pageNo, int mode, QString pos, QString area)
{
    // Secret selects the logArg overload that writes "***"; a bare pwd would pick the QString
    // overload and appear in the log. The window still gets the real pwd.
    return forward(this, line("MXFrame::CreateSignature", index, Secret{pwd}, pageNo, mode, pos, area), -1,
        [&](W *w) { return w->CreateSignature(index, pwd, pageNo, mode, pos, area); });
}

bool MXFrame::SeriesSignature(int startPageNo, int endPageNo, int index, QString pwd, int mode, QString pos,
    QString area)
{
    MXEmbed::log(line("MXFrame::SeriesSignature", startPageNo, endPageNo, index, Secret{pwd}, mode, pos, area));
    // An index of -1 asks for the dialog instead: the page range, password and other arguments are
    // dropped, and the answer is that of ShowSignDlg, which adds its own log line. forward has no
    // room for this branch, so the window is looked up by hand.
    if (index == -1)
        return ShowSignDlg(1);
    W *window = activeMdiChild();
    return window && window->SeriesSignature(startPageNo, endPageNo, index, pwd, mode, pos, area);
}

bool MXFrame::FastSeriesSignature(int startPageNo, int endPageNo, int index, QString pwd, int mode,
    QString pos, QString area, int referencePoint)
{
    MXEmbed::log(line("MXFrame::FastSeriesSignature", startPageNo, endPageNo, index, Secret{pwd}, mode, pos,
        area, referencePoint));
    if (index == -1)
        return ShowSignDlg(1);
    W *window = activeMdiChild();
    return window
        && window->FastSeriesSignature(startPageNo, endPageNo, index, pwd, mode, pos, area, referencePoint);
}

int MXFrame::CreateStraddleSignature(int signIndex, QString pwd, QString pos, int isBialteral, int EvenOrOdd,
    QString strRate, QString area)
{
    // Unlike in the series calls, a signIndex of -1 opens no dialog here but goes to the window
    // like any other.
    return forward(this,
        line("MXFrame::CreateStraddleSignature", signIndex, Secret{pwd}, pos, isBialteral, EvenOrOdd, strRate,
            area),
        -1, [&](W *w) { return w->CreateStraddleSignature(signIndex, pwd, pos, isBialteral, EvenOrOdd, strRate, area); });
}

bool MXFrame::DestroySignature()
{
    return forward(this, line("MXFrame::DestroySignature"), false, [](W *w) { return w->DestroySignature(); });
}

QString MXFrame::SignatureItem(int index)
{
    return forward(this, line("MXFrame::SignatureItem", index), QString(),
        [=](W *w) { return w->SignatureItem(index); });
}

int MXFrame::GetDocSignsCount()
{
    return forward(this, line("MXFrame::GetDocSignsCount"), 0, [](W *w) { return w->GetDocSignsCount(); });
}

bool MXFrame::SetDisplaySignName(QString value)
{
    return forward(this, line("MXFrame::SetDisplaySignName", value), false,
        [=](W *w) { return w->SetDisplaySignName(value); });
}

QString MXFrame::SignatureNames()
{
    MXSign *sign = embedSign();
    QStringList names;
    // The order matters: this Load, then the manager's, then the list. Without a manager the
    // answer is an empty string; names "A" and "B" give "A;B".
    sign->Load();
    if (OESPluginManager *manager = sign->pluginManager()) {
        manager->Load(this, false, QString());
        sign->GetSealList(names);
    }
    const QString joined = names.join(QLatin1Char(';'));
    MXEmbed::log(line("MXFrame::SignatureNames", joined));
    return joined;
}

int MXFrame::GetKeyCount()
{
    MXEmbed::log(line("MXFrame::GetKeyCount"));
    MXSign *sign = embedSign();
    sign->Load();
    if (OESPluginManager *manager = sign->pluginManager())
        manager->Load(this, false, QString());
    QVector<stOESinterface *> providers;
    sign->getallOESList(providers);
    // Being a set, it counts providers that share a name once: "A", "A", "B" and one without a
    // name give 2.
    QSet<QString> names;
    for (const stOESinterface *provider : providers) {
        if (!provider->providerName.isEmpty())
            names.insert(provider->providerName);
    }
    // The list's objects are freed here, once their names are in the set; none may be used past
    // this line.
    qDeleteAll(providers);
    return names.size();
}
