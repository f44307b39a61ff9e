#ifndef OESPLUGINMANAGER_H
#define OESPLUGINMANAGER_H

#include "MXFrame_global.h"
#include "MXSealRecords.h"

#include <QString>

#include <functional>
#include <set>
#include <string>
#include <vector>

class QWidget;

// Finds the seal components ("liboes.so") on disk, loads them, asks each for
// its provider name and seal list, and keeps the suite's own provider (the
// component in the program folder, named "mirvex") apart from the others.
// Every signing service and seal dialog owns one; managers share only the
// libraries and their function tables, which live for the process.
//
// Candidate folders: the immediate sub-folders of the absolute items of the
// ";"-separated "OESV2_HOME"; the folders below the walk root (default
// "/opt/RIRI/") that hold a "liboes.so", at most four levels deep and never
// through a link that leaves the root; the root itself; the sub-folders of
// "plugins/seal" in the program folder; the program folder.  They are loaded
// in ascending order of their paths.  A library is loaded only when it and
// its folder belong to root or to us and are not writable by all.
//
// Result codes of Load, InitMgr and LoadOESLibrary: 0 a provider is usable,
// 10010 no component besides the own provider, -1 no provider told its name,
// -2 no seal listed (Load) or neither a named provider nor the own one
// (InitMgr).
//
// Entries (stOESInfo) are rebuilt by every load and unload: ask again after
// each.  Their function tables are not: a table pointer stays valid for the
// life of the process.
class MXFRAME_EXPORT OESPluginManager
{
public:
    enum { NoProvider = 10010, NoProviderName = -1, NoSeal = -2 };

    explicit OESPluginManager(std::string programFolder);
    ~OESPluginManager();
    OESPluginManager(const OESPluginManager &) = delete;
    OESPluginManager &operator=(const OESPluginManager &) = delete;

    // Libraries, provider names and seal lists; seals are kept when the
    // filter is empty or equals their id or name.  With showMessages, a
    // missing component and the components' own error texts are shown over
    // parent.
    long Load(QWidget *parent, bool showMessages, QString sealFilter);
    // Libraries and provider names, no seal lists.
    long InitMgr();
    long LoadOESLibrary();
    long UnloadOESLibrary();
    bool LoadAllCompany();
    bool LoadAllSealList(QWidget *parent, bool showMessages, QString sealFilter);

    std::set<std::string> GetOESLibPath();
    bool GetFiles(const QString &folder, std::set<std::string> &out);
    bool FindFile(const QString &folder, std::set<std::string> &out);

    std::vector<stOESInfo *> GetVecOesInfo();
    // The id (not the position) of the current entry; 0 when none.
    int GetCurOESFlag();
    // The place of the current provider in the list, for putting it back
    // with SetCurOESInfoFlag.
    int curOESIndex() const { return m_curIndex; }
    stOESWrapper *GetCurOES();
    // A position in the providers list, unchecked.
    void SetCurOESInfoFlag(int index);
    // Makes the entry with this id current (ids skip the duplicates a load
    // dropped, so an id is not a position); false, nothing changed, when no
    // entry has it.
    bool setCurrentById(int id);
    stSeal *GetCurSeal();
    // The manager owns its current seal: the one it replaces is freed
    // (unless it is the same), and so is the last one with the manager.
    void SetCurSeal(stSeal *seal);
    stOESInfo *getMirvexOesInfo();

    // Whether signing with this table asks for the key password: it has
    // OES_Login and either no OES_GetSignType or one that answers 0.
    static bool needsLogin(const stOESWrapper *functions);
    // OES_Login with the password's UTF-8 bytes, which are wiped after the
    // call; the component's result (-1 without OES_Login).  A table logged in
    // to is logged out by logoutAll() and by the destructor.
    int login(stOESWrapper *functions, const QString &password);
    void logoutAll();
    // The component's own text for a result code; empty when it gives none.
    static QString errorText(const stOESWrapper *functions, long code);

    // The provider whose name equals providerName byte for byte (the first
    // such entry of the providers list, else the own provider); when none
    // does, the first whose name contains it, in the same order.
    // *position gets the entry's position in the list, -1 for the own
    // provider or none.  An empty name finds nothing: it is the name of no
    // provider, only of one that failed to tell it.
    stOESInfo *findProvider(const std::string &providerName, int *position = nullptr) const;

    // Where the folder walk starts, for every manager ("/opt/RIRI/" unless
    // changed; tests point it at a folder of their own).
    static void setWalkRoot(const std::string &root);
    static std::string walkRoot();

    // Shows an information box with an OK button.  Every box of the managers
    // goes through the one installed here (MXMessageBox by default; tests
    // collect the texts instead).  An empty function restores the default.
    using MessageBox = std::function<void(QWidget *parent, const QString &title,
                                          const QString &text)>;
    static void setMessageBox(MessageBox box);
    // Shows one information box through the installed function.
    static void showMessage(QWidget *parent, const QString &title, const QString &text);
    // A box "提示" with a text that may come from a component: shown as the
    // plain text it is, never as markup; nothing for an empty text.
    static void showPlainText(QWidget *parent, const QString &text);
    // The same titled "错误", which shows the error picture: for what a
    // component refused (a wrong key password).
    static void showPlainFailure(QWidget *parent, const QString &text);

    // Asks a question with Yes and No; true for Yes.  Tests answer through
    // the function installed here; an empty one restores MXMessageBox.
    using QuestionBox = std::function<bool(QWidget *parent, const QString &title,
                                           const QString &text)>;
    static void setQuestionBox(QuestionBox box);
    static bool askQuestion(QWidget *parent, const QString &title, const QString &text);

private:
    void addLibrary(const std::string &folder, int *nextId);
    void reportSealListError(stOESInfo *info, int code, QWidget *parent, bool showMessages);
    bool isProgramFolder(const std::string &folder) const;

    std::string m_programFolder;
    std::vector<stOESInfo *> m_providers;
    stOESInfo *m_ownProvider = nullptr;
    int m_curIndex = 0;
    stSeal *m_curSeal = nullptr; // owned
    std::set<stOESWrapper *> m_loggedIn;
};

#endif // OESPLUGINMANAGER_H
