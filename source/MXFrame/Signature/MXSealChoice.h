#ifndef MXSEALCHOICE_H
#define MXSEALCHOICE_H

#include "MXFrame_global.h"
#include "MXSealRecords.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QSize>
#include <QString>

#include <memory>

class OESPluginManager;
class QGridLayout;
class QPushButton;
class QWidget;

// The choice of a seal that the seal dialogs share: the provider and seal
// lists, the key password with "记住密码", and the seal's picture at its
// true size.  Not a widget: each dialog places the rows it makes in its own
// grid, between rows of its own.
//
// The seal list holds every listed provider's seals as "<seal>（<provider>）";
// each item keeps the provider's id (Qt::UserRole) and the seal's position
// in that provider's list (Qt::UserRole + 1).  Choosing a seal makes its
// provider current and reads the seal into the manager, which owns it.
class MXFRAME_EXPORT MXSealChoice : public QObject
{
    Q_OBJECT
public:
    // Largest seal side the engine places, in millimetres.
    static constexpr float kMaxSealMm = 500.0f;
    // Pictures with a side above this are not decoded for the preview.
    static constexpr int kMaxPictureSide = 8192;
    // Side of the preview box, before scaling for the display.
    static constexpr int kPreviewBox = 200;

    // messageParent carries the boxes of the choice.
    MXSealChoice(std::shared_ptr<OESPluginManager> manager, QWidget *messageParent,
                 QObject *parent = nullptr);
    ~MXSealChoice() override;

    // Makes the widgets as children of owner (those of an earlier call
    // belong to their own owner) and fills them from the manager's loaded
    // providers; the first seal is chosen and read.
    void build(QWidget *owner);

    QLabel *providerLabel() const { return m_providerLabel; }
    QComboBox *providerBox() const { return m_providerBox; }
    QLabel *sealLabel() const { return m_sealLabel; }
    QComboBox *sealBox() const { return m_sealBox; }
    QLabel *passwordLabel() const { return m_passwordLabel; }
    QLineEdit *passwordEdit() const { return m_passwordEdit; }
    QCheckBox *rememberBox() const { return m_rememberBox; }
    QLabel *pictureLabel() const { return m_pictureLabel; }
    QPixmap preview() const { return m_preview; }

    // The grid of a seal dialog's rows, in columns 1 to 3.
    static QGridLayout *makeGrid();
    // Lays out a seal dialog's window: the grid, the picture centred under
    // it and "确定" at the bottom right, which it returns.
    QPushButton *layOutWindow(QWidget *window, QGridLayout *grid, int rightMargin);

    // Whether the current provider asks for the key password.
    bool needsPassword() const;

    // The checks of OK, each refusal told in a box (false keeps the dialog
    // open).  checkSeal: a current seal with data, of a size the engine
    // places.  logIn, when the provider asks for a password: one typed, and
    // the component's yes to it.  The password field is emptied; the
    // password is remembered only after a login that succeeded with
    // "记住密码" ticked, and forgotten otherwise.
    bool checkSeal();
    bool logIn();

    // "<seal>（<provider>）"; a provider without a name is "未命名厂商".
    static QString sealItemText(const std::string &seal, const std::string &provider);
    static bool sealSizeUsable(float widthMm, float heightMm);
    // The seal's size in pixels at 96 dots per inch (its millimetres, not
    // its picture's), fitted into box × box keeping its proportions.
    static QSize previewSize(float widthMm, float heightMm, int box);
    // The picture at previewSize; null when it does not decode or is too
    // large to decode.
    static QPixmap previewPixmap(const unsigned char *bytes, int length, float widthMm,
                                 float heightMm, int box);
    // A new seal with the data and picture of the seal at `position` of the
    // provider's list (the first for a position below 0).  Null when there is
    // none there or the component fails; *code then gets the component's
    // result (0 when it was not asked).
    static stSeal *readSeal(const stOESInfo *provider, int position, int *code);

private:
    void fillLists();
    void chooseSeal(int index);
    void chooseProvider(int index);
    void showPreview();
    void rememberPassword(bool loggedIn);
    void tell(const QString &text);

    std::shared_ptr<OESPluginManager> m_manager;
    QPointer<QWidget> m_messageParent;
    QPointer<QLabel> m_providerLabel;
    QPointer<QComboBox> m_providerBox;
    QPointer<QLabel> m_sealLabel;
    QPointer<QComboBox> m_sealBox;
    QPointer<QLabel> m_passwordLabel;
    QPointer<QLineEdit> m_passwordEdit;
    QPointer<QCheckBox> m_rememberBox;
    QPointer<QLabel> m_pictureLabel;
    QPixmap m_preview;
};

#endif // MXSEALCHOICE_H
