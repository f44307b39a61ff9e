// Gallery page "dialogs": the four message boxes the suite shows, each as a
// picture of the box (a window system without compositing would show a
// translucent window's shadow black) beside a button that opens the live
// box, and a plain dialog holding a small form.

#include "GalleryPage.h"

#include "MXDialog.h"
#include "MXMessageBox.h"
#include "MXScale.h"
#include "MXTheme.h"
#include "MXThemeManager.h"
#include "MXTool.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Builds a page from one table of box cases, used twice: for a row of buttons that open the live
// boxes and for a grid of pictures grabbed from boxes never shown. Each click handler passes the
// value it gets back to one report lambda, which writes it to the result label and the gallery
// log. One builder makes the form dialog for both uses, and the caller disposes of it. The gallery
// runs the page factory when the page is first shown, after the theme is set, so the pictures
// carry that theme.
struct BoxCase {
    const char *name;
    const char *title;
    const char *text;
    MXMessageBox::StandardButtons buttons;
    MXMessageBox::Icon icon;
};

// The names must stay ASCII, since they are read as Latin-1 and become object names; title and
// text are decoded as UTF-8. A fifth row would fall on grid cell (2, 0), which the form's picture
// takes.
const BoxCase kBoxes[] = {
    {"information", "提示", "文档已保存到“合同_2024.ofd”。", MXMessageBox::Ok, MXMessageBox::Information},
    {"question", "提示", "文档已经修改，是否保存对“合同_2024.ofd”的修改？", MXMessageBox::Yes | MXMessageBox::No,
        MXMessageBox::Question},
    {"warning", "警告", "签章服务暂时无法连接，请检查网络后重试。", MXMessageBox::Retry | MXMessageBox::Cancel,
        MXMessageBox::Warning},
    {"error", "错误", "文件打开失败", MXMessageBox::Ok, MXMessageBox::Error},
};

// For example, 1024 gives 0x400, so combined button flags stay readable.
QString hex(int value)
{
    return QStringLiteral("0x%1").arg(value, 0, 16);
}

// A box as information() builds it, pictured without being shown.
QPixmap pictureOf(const BoxCase &c)
{
    MXMessageBox box(nullptr, QString::fromUtf8(c.title), QString::fromUtf8(c.text), c.buttons, c.icon);
    box.setTitleFontRec(MXUtil_scalePixel(22), MXUtil_scalePixel(15));
    // grab() renders into a pixmap of its own, so the picture outlives the local box.
    return box.grab();
}

// A small property form, with the dialog skin of the theme.
MXDialog *makeFormDialog(QWidget *parent)
{
    auto *dialog = new MXDialog(parent);
    dialog->setWindowTitle(QStringLiteral("文档属性"));
    dialog->setFixedSize(MXUtil_scalePixel(420), MXUtil_scalePixel(330));

    auto *form = new QWidget;
    MXTool::setModelSkin(form, MXThemeManager::instance()->theme()->resource("dialog/dialog.qss"));
    auto *fields = new QFormLayout;
    fields->addRow(QStringLiteral("标题："), new QLineEdit(QStringLiteral("采购合同")));
    auto *kind = new QComboBox;
    kind->addItems({QStringLiteral("合同"), QStringLiteral("公文"), QStringLiteral("发票")});
    fields->addRow(QStringLiteral("类别："), kind);
    // The empty label keeps the check box in the field column.
    fields->addRow(QString(), new QCheckBox(QStringLiteral("打开时验证签章")));

    auto *ok = new QPushButton(QStringLiteral("确定"));
    ok->setObjectName("dlgOK");
    auto *cancel = new QPushButton(QStringLiteral("取消"));
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(MXUtil_scalePixel(24), 0, MXUtil_scalePixel(16), MXUtil_scalePixel(8));
    column->addLayout(fields);
    // The dialog's height is fixed, so this stretch takes the spare room and holds the buttons at
    // the bottom.
    column->addStretch();
    column->addLayout(buttons);
    dialog->setCentralWidget(form);
    return dialog;
}

QWidget *makeDialogsPage(QWidget *parent)
{
    auto *page = new QWidget(parent);
    auto *result = new QLabel(QStringLiteral("结果："));
    // Handlers keep a copy of this lambda, and with it the label pointer, after the factory
    // returns; the label lives as long as the page.
    auto report = [result](const QString &what, int value) {
        const QString line = QStringLiteral("%1 → %2").arg(what, hex(value));
        result->setText(QStringLiteral("结果：") + line);
        gallery::log(line);
    };

    auto *live = new QHBoxLayout;
    for (const BoxCase &c : kBoxes) {
        auto *open = new QPushButton(QStringLiteral("打开 %1").arg(c.name));
        open->setObjectName(QStringLiteral("open-%1").arg(c.name));
        // All four cases go through information(); the icon and buttons passed in make the
        // difference. The report waits for its return value.
        QObject::connect(open, &QPushButton::clicked, page, [page, c, report]() {
            report(QString::fromLatin1(c.name),
                MXMessageBox::information(page, QString::fromUtf8(c.title), QString::fromUtf8(c.text), c.buttons,
                    c.icon));
        });
        live->addWidget(open);
    }
    auto *openForm = new QPushButton(QStringLiteral("打开 MXDialog"));
    openForm->setObjectName("open-form");
    QObject::connect(openForm, &QPushButton::clicked, page, [page, report]() {
        MXDialog *dialog = makeFormDialog(page);
        report(QStringLiteral("MXDialog"), dialog->doModel());
        // The form is a child of the page, so without this each click would leave another one
        // behind until the page goes.
        dialog->deleteLater();
    });
    live->addWidget(openForm);
    live->addStretch();

    // The pictures, on white as the boxes look over a document.
    auto *sheet = new QWidget;
    // A plain child widget does not paint its palette's window colour unless this is set.
    sheet->setAutoFillBackground(true);
    QPalette white = sheet->palette();
    white.setColor(QPalette::Window, Qt::white);
    sheet->setPalette(white);
    auto *grid = new QGridLayout(sheet);
    grid->setSpacing(MXUtil_scalePixel(4));
    int index = 0;
    for (const BoxCase &c : kBoxes) {
        auto *picture = new QLabel;
        picture->setPixmap(pictureOf(c));
        picture->setToolTip(QString::fromLatin1(c.name));
        // Indexes 0 to 3 fill (0, 0), (0, 1), (1, 0) and (1, 1).
        grid->addWidget(picture, index / 2, index % 2);
        ++index;
    }
    MXDialog *form = makeFormDialog(nullptr);
    auto *formPicture = new QLabel;
    formPicture->setPixmap(form->grab());
    // This form has no parent to delete it, and the pixmap no longer needs it.
    delete form;
    grid->addWidget(formPicture, 2, 0);
    // An empty row and column take the spare space, so the pictures stay together at the top left.
    grid->setRowStretch(3, 1);
    grid->setColumnStretch(2, 1);

    auto *scroll = new QScrollArea;
    scroll->setWidget(sheet);
    scroll->setWidgetResizable(true);

    auto *column = new QVBoxLayout(page);
    column->addLayout(live);
    column->addWidget(result);
    column->addWidget(scroll, 1);
    return page;
}

gallery::Registrar reg("dialogs", "Dialogs", &makeDialogsPage);

} // namespace
