// mxdialogs: the document dialogs by hand, over real files (not shipped).
//
//   mxdialogs --convert [OFD...] [--grab OUT.png]
//   mxdialogs --export FILE [--grab OUT.png]
//
// --convert shows "文档转换" with the files listed; --export shows "导出"
// for FILE in a document window.  With --grab the dialog is drawn once into
// OUT.png and the program ends.
#include "Export.h"
#include "MXConvertDlg.h"
#include "MXFixedChildFrame.h"
#include "MXThemeManager.h"
#include "MXUtil.h"

#include <QApplication>
#include <QImage>
#include <QStringList>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

int run(QDialog *dialog, const QString &grab)
{
    if (grab.isEmpty())
        return dialog->exec();
    dialog->show();
    QTimer::singleShot(300, dialog, [dialog, grab]() {
        dialog->grab().save(grab);
        dialog->reject();
    });
    return dialog->exec();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    MXUtil_Initialize();
    MXThemeManager::instance()->setTheme(QStringLiteral("default"));
    QStringList args = app.arguments().mid(1);
    QString grab;
    const int grabAt = args.indexOf(QStringLiteral("--grab"));
    if (grabAt >= 0 && grabAt + 1 < args.size()) {
        grab = args.at(grabAt + 1);
        args.erase(args.begin() + grabAt, args.begin() + grabAt + 2);
    }
    if (args.value(0) == QLatin1String("--convert")) {
        MXConvertDlg dialog(nullptr);
        dialog.addFiles(args.mid(1));
        run(&dialog, grab);
        return 0;
    }
    if (args.value(0) == QLatin1String("--export") && args.size() == 2) {
        MXFixedChildFrame window(nullptr, false);
        if (!window.loadFile(args.at(1))) {
            std::fprintf(stderr, "mxdialogs: cannot open %s\n", qPrintable(args.at(1)));
            return 1;
        }
        Export dialog(&window);
        run(&dialog, grab);
        return 0;
    }
    std::fprintf(stderr, "usage: mxdialogs --convert [OFD...] | --export FILE  [--grab OUT.png]\n");
    return 2;
}
