/*
 * Lists the seals of the loaded providers, reads the chosen seal through its provider's function
 * table and draws its picture, and checks seal and password when a dialog is accepted. A change in
 * the seal list runs chooseSeal, which makes the provider current, calls readSeal, hands the
 * result to the manager and refreshes the preview. The manager holds the current provider and
 * seal: checkSeal, logIn and showPreview look there, not at the lists. build must run before
 * layOutWindow, checkSeal or logIn, because it makes the widgets and the first choice.
 */
#include "MXSealChoice.h"

#include "Log.h"
#include "MXDialogParts_p.h"
#include "MXGlobalManager.h"
#include "MXPicture.h"
#include "MXScale.h"
#include "OESPluginManager.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// The provider box keeps its id under the same role, since addItem stores its user data in
// Qt::UserRole. That is why a plain findData(id) finds the provider's row.
const int kProviderIdRole = Qt::UserRole;
const int kSealPositionRole = Qt::UserRole + 1;

// Both calls of an output of the component into one malloc'ed buffer with a
// closing zero byte; null (and *code) when a call fails or the component
// reports more than the room it was given.
template <typename Call>
unsigned char *fetchBuffer(Call call, int *length, int *code)
{
    // The first call passes no buffer and only asks for the size; the second fills a buffer of
    // that size.
    int size = 0;
    *code = call(nullptr, &size);
    if (*code != 0 || size < 0)
        return nullptr;
    // One byte more than asked: a size of 10 allocates 11 bytes and the last stays zero. A size of
    // 0 still gives a real buffer, so null means failure and not an empty answer.
    auto *buffer = static_cast<unsigned char *>(std::calloc(size_t(size) + 1, 1));
    // Here, and when the answer does not fit, null is returned while *code can be 0. Callers must
    // test the pointer, not the code.
    if (!buffer)
        return nullptr;
    int filled = size;
    *code = call(buffer, &filled);
    if (*code != 0 || filled < 0 || filled > size) {
        std::free(buffer);
        return nullptr;
    }
    *length = filled;
    // The caller takes over the buffer, which came from calloc and so has to be released with
    // std::free.
    return buffer;
}

} // namespace

MXSealChoice::MXSealChoice(std::shared_ptr<OESPluginManager> manager, QWidget *messageParent,
                           QObject *parent)
    : QObject(parent)
    , m_manager(std::move(manager))
    , m_messageParent(messageParent)
{
}

MXSealChoice::~MXSealChoice() = default;

void MXSealChoice::build(QWidget *owner)
{
    m_providerLabel = new QLabel(tr("签章厂商："), owner);
    m_sealLabel = new QLabel(tr("印章名称："), owner);
    m_passwordLabel = new QLabel(tr("钥匙密码："), owner);
    m_providerBox = new QComboBox(owner);
    m_sealBox = new QComboBox(owner);
    // A styled delegate lets style sheet rules for the items of the opened list take effect.
    m_providerBox->setItemDelegate(new QStyledItemDelegate(m_providerBox));
    m_sealBox->setItemDelegate(new QStyledItemDelegate(m_sealBox));

    // The key password is typed, never shown, suggested or copied out.
    // Qt frees its own copy of the text without overwriting it; ours are
    // wiped (see acceptChoice).
    m_passwordEdit = new QLineEdit(owner);
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    m_passwordEdit->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData
                                        | Qt::ImhNoPredictiveText);
    m_passwordEdit->setContextMenuPolicy(Qt::NoContextMenu);
    // A remembered password is filled in and the box ticked with it, so it stays remembered after
    // the next successful login unless the user clears the tick.
    QString remembered = MXGlobalManager::instance()->getSignPassworod();
    m_passwordEdit->setText(remembered);
    m_rememberBox = new QCheckBox(tr("记住密码"), owner);
    m_rememberBox->setChecked(!remembered.isEmpty());
    remembered.clear();

    m_pictureLabel = new QLabel(owner);
    m_pictureLabel->setAlignment(Qt::AlignCenter);
    m_pictureLabel->setStyleSheet(QStringLiteral(
        "min-width:200px;max-width:200px;min-height:200px;max-height:200px;background:#f8f8f8;"));

    // The lists are filled before the signals are connected. Adding the first item already changes
    // the current index, which would otherwise read a seal while the lists are half built.
    fillLists();
    connect(m_sealBox.data(), QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MXSealChoice::chooseSeal);
    connect(m_providerBox.data(), QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MXSealChoice::chooseProvider);
    // Stands in for the signal missed during filling. With an empty list the index is -1, and
    // chooseSeal then drops the manager's seal.
    chooseSeal(m_sealBox->currentIndex());
}

QGridLayout *MXSealChoice::makeGrid()
{
    auto *grid = new QGridLayout;
    // The stretches add up to 11, so column 2 gets 4/11 of the width to share and the outer
    // columns 1/11 each.
    const int stretches[] = {1, 2, 4, 1, 2, 1};
    for (int column = 0; column < 6; ++column)
        grid->setColumnStretch(column, stretches[column]);
    grid->setContentsMargins(0, MXUtil_scalePixel(20), 0, MXUtil_scalePixel(20));
    grid->setSpacing(MXUtil_scalePixel(10));
    return grid;
}

// rightMargin is given before scaling, like the other sizes here. The picture label must already
// exist, so build comes first.
QPushButton *MXSealChoice::layOutWindow(QWidget *window, QGridLayout *grid, int rightMargin)
{
    auto *outer = new QVBoxLayout(window);
    outer->setContentsMargins(MXUtil_scalePixel(30), 0, MXUtil_scalePixel(rightMargin),
                              MXUtil_scalePixel(30));
    outer->setSpacing(MXUtil_scalePixel(10));
    outer->addLayout(grid);
    auto *pictureRow = new QHBoxLayout;
    pictureRow->setContentsMargins(0, MXUtil_scalePixel(5), 0, MXUtil_scalePixel(5));
    pictureRow->addStretch();
    pictureRow->addWidget(m_pictureLabel);
    pictureRow->addStretch();
    outer->addLayout(pictureRow);
    outer->addStretch();
    QPushButton *ok = mxAddOkRow(outer, window);
    ok->setFixedSize(MXUtil_scalePixel(84), MXUtil_scalePixel(30));
    ok->setDefault(true);
    return ok;
}

QString MXSealChoice::sealItemText(const std::string &seal, const std::string &provider)
{
    const QString name = provider.empty() ? tr("未命名厂商") : QString::fromStdString(provider);
    return QString::fromStdString(seal) + QStringLiteral("（") + name + QStringLiteral("）");
}

void MXSealChoice::fillLists()
{
    // A provider without seals still gets its row in the provider box but adds none to the seal
    // box.
    for (const stOESInfo *info : m_manager->GetVecOesInfo()) {
        const QString provider = info->providerName.empty()
            ? tr("未命名厂商")
            : QString::fromStdString(info->providerName);
        m_providerBox->addItem(provider, info->id);
        // Positions restart for each provider. With providers of 2 and 3 seals, row 3 of the seal
        // box is position 1 of the second provider.
        int position = 0;
        for (const stSealInfo &seal : info->sealList) {
            m_sealBox->addItem(sealItemText(seal.sealName, info->providerName));
            const int row = m_sealBox->count() - 1;
            m_sealBox->setItemData(row, info->id, kProviderIdRole);
            m_sealBox->setItemData(row, position++, kSealPositionRole);
        }
    }
}

void MXSealChoice::chooseSeal(int index)
{
    // Index -1 means that nothing is selected. The seal is dropped, so checkSeal refuses OK
    // instead of using an earlier choice.
    if (!m_sealBox || index < 0 || index >= m_sealBox->count()) {
        m_manager->SetCurSeal(nullptr);
        showPreview();
        return;
    }
    const int id = m_sealBox->itemData(index, kProviderIdRole).toInt();
    const int position = m_sealBox->itemData(index, kSealPositionRole).toInt();
    // Must come before needsPassword, which asks about the manager's current component.
    m_manager->setCurrentById(id);
    const int providerRow = m_providerBox->findData(id);
    if (providerRow >= 0 && providerRow != m_providerBox->currentIndex()) {
        // Without the block, moving the provider box would run chooseProvider, which jumps to that
        // provider's first seal and overrides the one just picked.
        const QSignalBlocker block(m_providerBox.data());
        m_providerBox->setCurrentIndex(providerRow);
    }
    const bool login = needsPassword();
    m_passwordLabel->setEnabled(login);
    m_passwordEdit->setEnabled(login);
    m_rememberBox->setEnabled(login);

    // The seal read last is dropped first, so that a failure leaves none.
    m_manager->SetCurSeal(nullptr);
    stOESInfo *provider = nullptr;
    for (stOESInfo *info : m_manager->GetVecOesInfo()) {
        if (info->id == id)
            provider = info;
    }
    int code = 0;
    stSeal *seal = provider ? readSeal(provider, position, &code) : nullptr;
    m_manager->SetCurSeal(seal);
    // A code other than 0 can only come from readSeal, so provider is not null here.
    if (!seal && code != 0)
        tell(OESPluginManager::errorText(provider->functions, code));
    showPreview();
}

void MXSealChoice::chooseProvider(int index)
{
    const int id = m_providerBox->itemData(index).toInt();
    // fillLists adds each provider's seals in one run, so the first row with this id is the
    // provider's first seal.
    for (int row = 0; row < m_sealBox->count(); ++row) {
        if (m_sealBox->itemData(row, kProviderIdRole).toInt() == id) {
            m_sealBox->setCurrentIndex(row);
            return;
        }
    }
    // A provider without seals: nothing to choose, nothing to show.
    m_manager->setCurrentById(id);
    m_manager->SetCurSeal(nullptr);
    showPreview();
}

// The caller owns the returned record. Data and picture are both required: if either cannot be
// fetched, the half-built record is deleted and null returned.
stSeal *MXSealChoice::readSeal(const stOESInfo *provider, int position, int *code)
{
    *code = 0;
    if (!provider || !provider->functions || provider->sealList.empty()
        || position >= int(provider->sealList.size()))
        return nullptr;
    auto it = provider->sealList.begin();
    std::advance(it, position > 0 ? position : 0);
    const stOESWrapper *functions = provider->functions;

    auto *seal = new stSeal;
    seal->sealId = it->sealId;
    seal->sealName = it->sealName;
    // A local copy, because the component takes the id through a pointer that is not const.
    std::string id = seal->sealId;
    auto *idBytes = reinterpret_cast<unsigned char *>(&id[0]);
    seal->sealData = fetchBuffer(
        [&](unsigned char *out, int *length) {
            return functions->getSeal(idBytes, int(id.size()), out, length);
        },
        &seal->sealDataLen, code);
    if (!seal->sealData) {
        delete seal;
        return nullptr;
    }
    int width = 0, height = 0;
    // The picture is asked for with the seal data just fetched, so the order of the two fetches is
    // fixed. Both calls may write width and height; the values left after the second one are kept.
    seal->picture = fetchBuffer(
        [&](unsigned char *out, int *length) {
            return functions->getSealImage(seal->sealData, seal->sealDataLen, 0, out, length,
                                           &width, &height);
        },
        &seal->pictureLen, code);
    if (!seal->picture) {
        delete seal;
        return nullptr;
    }
    seal->width = float(width);
    seal->height = float(height);
    return seal;
}

bool MXSealChoice::sealSizeUsable(float widthMm, float heightMm)
{
    // A side of exactly 500 mm passes. A NaN fails each comparison and is refused.
    return widthMm > 0 && heightMm > 0 && widthMm <= kMaxSealMm && heightMm <= kMaxSealMm;
}

QSize MXSealChoice::previewSize(float widthMm, float heightMm, int box)
{
    // Written as negations so that a NaN is refused together with zero and negative sizes.
    if (!(widthMm > 0) || !(heightMm > 0) || widthMm > kMaxSealMm || heightMm > kMaxSealMm)
        return QSize();
    // The page view's size of a seal at zoom 1, scaled like the rest of the
    // dialog.
    const double perMillimetre = 96.0 / 25.4 * MXUtil_scalePixel(1000) / 1000.0;
    // Without display scaling a millimetre is about 3.78 pixels: a seal of 60 × 30 mm becomes 226
    // × 113, the fractions being cut off.
    const int w = int(double(widthMm) * perMillimetre);
    const int h = int(double(heightMm) * perMillimetre);
    if (w < 1 || h < 1)
        return QSize();
    if (w <= box && h <= box)
        return QSize(w, h);
    // The longer side takes the whole box and the other follows: 226 × 113 in a box of 200 gives
    // 200 × 100. qMax keeps a very thin seal at least one pixel wide or high.
    if (w > h)
        return QSize(box, qMax(1, int(double(h) / w * box)));
    return QSize(qMax(1, int(double(w) / h * box)), box);
}

QPixmap MXSealChoice::previewPixmap(const unsigned char *bytes, int length, float widthMm,
                                    float heightMm, int box)
{
    const QSize size = previewSize(widthMm, heightMm, box);
    if (!bytes || length <= 0 || size.isEmpty())
        return QPixmap();
    // fromRawData does not copy, so bytes must stay valid until the picture is read. The returned
    // pixmap no longer depends on them.
    QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char *>(bytes), length);
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    MXUtil_releaseImagePlugins(); // a picture of any kind
    QImageReader reader(&buffer);
    // The size is asked for before decoding, so an oversized picture is refused before memory is
    // spent on its pixels. A picture whose reader cannot tell its size gets no preview either.
    const QSize pixels = reader.size();
    if (!pixels.isValid() || pixels.width() > kMaxPictureSide || pixels.height() > kMaxPictureSide)
        return QPixmap();
    const QImage image = reader.read();
    if (image.isNull())
        return QPixmap();
    // The proportions come from the seal's millimetres, so the picture is stretched to them even
    // when its own pixels have others.
    return QPixmap::fromImage(image.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation));
}

void MXSealChoice::showPreview()
{
    // Works from the manager's current seal, so SetCurSeal has to come before this call.
    const stSeal *seal = m_manager->GetCurSeal();
    m_preview = seal ? previewPixmap(seal->picture, seal->pictureLen, seal->width, seal->height,
                                     MXUtil_scalePixel(kPreviewBox))
                     : QPixmap();
    if (!m_pictureLabel)
        return;
    if (m_preview.isNull())
        m_pictureLabel->clear();
    else
        m_pictureLabel->setPixmap(m_preview);
}

bool MXSealChoice::needsPassword() const
{
    return OESPluginManager::needsLogin(m_manager->GetCurOES());
}

bool MXSealChoice::checkSeal()
{
    const stSeal *seal = m_manager->GetCurSeal();
    if (!seal || !seal->sealData || seal->sealDataLen <= 0) {
        tell(tr("请选择电子印章！"));
        return false;
    }
    if (!sealSizeUsable(seal->width, seal->height)) {
        tell(tr("印章尺寸无效，应大于0且不超过500毫米！"));
        return false;
    }
    return true;
}

bool MXSealChoice::logIn()
{
    // Without a password to ask for, neither the field nor the remembered password is touched.
    if (!needsPassword())
        return true;
    QString password = m_passwordEdit->text();
    if (password.isEmpty()) {
        tell(tr("请输入钥匙密码！"));
        return false;
    }
    stOESWrapper *functions = m_manager->GetCurOES();
    const int rc = m_manager->login(functions, password);
    m_passwordEdit->clear();
    if (rc == 0 && m_rememberBox->isChecked())
        MXGlobalManager::instance()->setSignPassworod(password);
    else
        MXGlobalManager::instance()->forgetSignPassword();
    // Wiped only now, because both the login and the remembering above still need the text.
    MXGlobalManager::wipeText(password);
    if (rc != 0) {
        // Refused, not a question of what to fill in: a failure box, as
        // the seal manager's refusals are.
        const QString text = OESPluginManager::errorText(functions, rc);
        OESPluginManager::showPlainFailure(m_messageParent, text.isEmpty() ? tr("钥匙密码验证失败！") : text);
        return false;
    }
    return true;
}

void MXSealChoice::tell(const QString &text)
{
    OESPluginManager::showPlainText(m_messageParent, text);
}
