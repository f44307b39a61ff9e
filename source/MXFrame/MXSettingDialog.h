#ifndef MXSETTINGDIALOG_H
#define MXSETTINGDIALOG_H

#include "MXFrame_global.h"
#include "MXDialog.h"

#include <QColor>
#include <QStringList>

#include <functional>

class MXSetting;
class MXTinyTabWidget;
class QCheckBox;
class QComboBox;
class QLabel;
class QGridLayout;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// The settings dialog: five pages down the left (显示, 通用, 签章, 插件,
// 服务器) whose controls write into the settings object the moment they
// change; the auto-save box and interval move the settings' timer at once.
// Whether the edits stay is the caller's choice by the result: 1 only
// through "确定", 0 through the close icon or Escape (MXSetting::showAppSet).
//
// Filling the controls with the current values writes nothing back.
class MXFRAME_EXPORT MXSettingDialog : public MXDialog
{
    Q_OBJECT
public:
    // Picks a page background colour: the colour shown first and the
    // parent of the chooser; an invalid colour means cancelled.
    using ColorChooser = std::function<QColor(const QColor &initial, QWidget *parent)>;

    MXSettingDialog(const QStringList &providers, MXSetting *setting, QWidget *parent);
    ~MXSettingDialog() override;

    // Replaces the standard colour dialog (tests; a theme's own chooser).
    void setColorChooser(ColorChooser chooser);

private slots:
    void slotOkClicked();
    void slotPageLayoutChanged(int index);
    void slotZoomModeChanged(int index);
    void slotZoomPercentChanged(int index);
    void slotPageBGChanged();
    void slotSaveTimeChecked(int state);
    void slotCloseSaveChecked(int state);
    void slotTimeIntervalChanged(int index);
    void slotShowPosChecked(int state);
    void slotFullScreenChecked(int state);
    void slotOpenVerifyChecked(int state);
    void slotPrintVerifyChecked(int state);
    void slotDeleteShowChecked(int state);
    void slotCheckSignChanged(int index);
    void slotAuthAddrChanged(const QString &text);
    void slotResAddrChanged(const QString &text);
    void slotGzAddrChanged(const QString &text);
    void updateServerWarning();

private:
    QWidget *createShowPage();
    QWidget *createCommonPage();
    QWidget *createSignPage();
    QWidget *createServerPage();
    QComboBox *createCombo(QWidget *parent);
    QCheckBox *addCheckRow(QVBoxLayout *column, const QString &label);
    QLineEdit *addAddressRow(QVBoxLayout *column, const QString &label, const QString &text);
    void initDlgData();
    void createConnects();
    void showPageColor(const QString &color);

    MXTinyTabWidget *m_tabs = nullptr;
    QPushButton *m_ok = nullptr;
    QComboBox *m_pageLayout = nullptr;
    QComboBox *m_zoomMode = nullptr;
    QComboBox *m_zoomPercent = nullptr;
    QPushButton *m_pageColor = nullptr;
    QCheckBox *m_autoSave = nullptr;
    QCheckBox *m_closeSave = nullptr;
    QComboBox *m_interval = nullptr;
    QCheckBox *m_showPos = nullptr;
    QCheckBox *m_fullScreen = nullptr;
    QCheckBox *m_openVerify = nullptr;
    QCheckBox *m_printVerify = nullptr;
    QCheckBox *m_deleteSeal = nullptr;
    QComboBox *m_provider = nullptr;
    // Under the server addresses: shown while one of them is not https.
    QLabel *m_serverWarning = nullptr;
    QStringList m_providers;
    MXSetting *m_setting = nullptr;
    ColorChooser m_chooseColor;
};

#endif // MXSETTINGDIALOG_H
