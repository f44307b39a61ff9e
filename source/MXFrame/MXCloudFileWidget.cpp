/*
 * Shows the user's cloud documents as clickable rows and reports a click with the document's id
 * and name. loadData() clears the old list, asks the service for the count and the records, and
 * puts those to be shown into m_waiting; addBatch() turns them into rows, returning to the event
 * loop between batches. addRow() keeps m_files and the list in step, so one row number serves
 * both. Suffixes learnt through setKindFound() outlive a reload.
 */
#include "MXCloudFileWidget.h"

#include "MXDialogParts_p.h"
#include "MXDocRowWidget.h"
#include "MXFormat.h"
#include "MXScale.h"
#include "MXTool.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

MXCloudFileWidget::MXCloudFileWidget(MXUserInfoManager *client, QWidget *parent)
    : QWidget(parent)
    , m_client(client)
{
    init();
}

void MXCloudFileWidget::init()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 0, 0);

    auto *header = new QHBoxLayout;
    auto *icon = new QLabel(this);
    const QPixmap cloud(mxThemeFile(QStringLiteral("home/cloud2.png")));
    if (!cloud.isNull())
        icon->setPixmap(cloud.scaledToHeight(18, Qt::SmoothTransformation));
    icon->setStyleSheet(QStringLiteral("border:none;min-height:20px;max-height:20px;color:#666"));
    header->addWidget(icon);
    header->addWidget(new QLabel(tr("云文档"), this));
    header->addStretch();
    layout->addLayout(header);

    m_list = new QListWidget(this);
    m_list->setStyleSheet(QStringLiteral("QListWidget{border:none;} "
                                         "QListWidget::item::selected{background-color:white;} "
                                         "QListWidget::item::hover{background-color:#E1E1E1;}"));
    m_list->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(m_list);

    if (m_client) {
        connect(m_client, &MXUserInfoManager::accountLoginSuccess, this, &MXCloudFileWidget::loadData);
        connect(m_client, &MXUserInfoManager::accountLogout, this, &MXCloudFileWidget::loadData);
    }
    MXTool::setModelSkin(this, mxThemeFile(QStringLiteral("qss/qscrollbar_common.qss")));
}

void MXCloudFileWidget::loadData()
{
    // A click on "我的云文档" while the service is being asked would start
    // a second load inside the first one's wait.
    if (m_loading)
        return;
    // Raised before the early return below, so that a batch queued by an earlier load stops even
    // when the user has logged out.
    ++m_generation;
    m_list->clear();
    m_files.clear();
    m_waiting.clear();
    m_leftOut = 0;
    if (!m_client || !m_client->hasToken())
        return;
    m_loading = true;
    // Events can run while the service is being asked, and this widget or the client may be
    // deleted in them; both are checked again before they are used.
    QPointer<MXCloudFileWidget> self(this);
    QPointer<MXUserInfoManager> client(m_client);
    const int count = client->getCloudFileCount();
    QList<MXUserInfoManager::CloudFileInfo> files;
    if (self && client && count > 0)
        files = client->getCloudFile(1, qMin(count, kRequestLimit));
    if (!self)
        return;
    m_loading = false;
    for (const MXUserInfoManager::CloudFileInfo &file : qAsConst(files)) {
        // A name without a suffix says nothing of its kind: opening tells
        // OFD from PDF by the first bytes, so it is listed too.
        const QString suffix = QFileInfo(file.fileName).suffix();
        if (!suffix.isEmpty() && suffix.compare(QLatin1String("ofd"), Qt::CaseInsensitive) != 0
            && suffix.compare(QLatin1String("pdf"), Qt::CaseInsensitive) != 0)
            continue;
        // With 2500 documents, all OFD, and 2000 records returned, 500 wait for rows, 1500 are
        // counted here and the 500 not fetched are added below: 2000 left out.
        if (m_waiting.size() < kShownLimit)
            m_waiting << file;
        else
            ++m_leftOut;
    }
    // Documents past the largest page asked for are left out too.
    if (count > kRequestLimit && count > files.size())
        m_leftOut += count - files.size();
    addBatch(m_generation);
}

void MXCloudFileWidget::addBatch(int generation)
{
    // A reload meanwhile started a list of its own.
    if (generation != m_generation)
        return;
    const int kBatch = 50;
    m_list->setUpdatesEnabled(false);
    for (int n = 0; n < kBatch && !m_waiting.isEmpty(); ++n)
        addRow(m_waiting.takeFirst());
    m_list->setUpdatesEnabled(true);
    if (!m_waiting.isEmpty()) {
        // The widget as context drops the call if it is deleted first. The generation is captured
        // by value, to be compared with whatever m_generation is by then.
        QTimer::singleShot(0, this, [this, generation]() { addBatch(generation); });
        return;
    }
    if (m_leftOut > 0) {
        auto *note = new QListWidgetItem(tr("另有 %1 个文档未列出").arg(m_leftOut), m_list);
        // Without flags the note cannot be selected. It has no entry in m_files.
        note->setFlags(Qt::NoItemFlags);
        note->setTextAlignment(Qt::AlignCenter);
    }
}

void MXCloudFileWidget::addRow(const MXUserInfoManager::CloudFileInfo &file)
{
    // Taken before the append, this is the index of both the record and its list item. The click
    // handler may keep it because rows are only appended or cleared together.
    const int row = m_files.size();
    m_files << file;
    auto *item = new QListWidgetItem(m_list);
    auto *widget = new MXDocRowWidget(m_list);
    widget->setFileName(shownName(file.fileName));
    widget->setDate(MXFormat_dateText(file.modifyDate));
    widget->setDataSize(MXDocRowWidget::sizeText(file.docSize));
    // The picture is named after the suffix as written: "OFD.png" for ".OFD";
    // a name without one takes the kind its bytes showed, once opened.
    QString suffix = QFileInfo(file.fileName).suffix();
    if (suffix.isEmpty())
        suffix = m_kindsFound.value(file.id);
    widget->setTypeImage(MXDocRowWidget::typePicture(suffix, file.fileName));
    item->setData(Qt::UserRole,
        m_client->downloadAddress() + QLatin1Char('/') + file.fileName);
    item->setSizeHint(widget->sizeHint());
    connect(widget, &MXDocRowWidget::rowClicked, this, [this, row]() { onRowClicked(row); });
    m_list->setItemWidget(item, widget);
}

void MXCloudFileWidget::onRowClicked(int row)
{
    if (row < 0 || row >= m_files.size())
        return;
    // A copy, since a slot on the signal may reload the list and empty m_files while the record is
    // still needed.
    const MXUserInfoManager::CloudFileInfo file = m_files.at(row);
    emit openCloudFile(file.id, file.fileName);
}

QString MXCloudFileWidget::shownName(const QString &fileName)
{
    QString name = fileName;
    while (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    // A name made of dots alone is shown as it is, so that its row is not blank.
    return name.isEmpty() ? fileName : name;
}

void MXCloudFileWidget::setKindFound(const QString &fileID, const QString &suffix)
{
    if (fileID.isEmpty() || suffix.isEmpty())
        return;
    m_kindsFound.insert(fileID, suffix);
    // Documents still in m_waiting are not reached here; addRow() looks their suffix up in
    // m_kindsFound when it builds them.
    for (int row = 0; row < m_files.size() && row < m_list->count(); ++row) {
        const MXUserInfoManager::CloudFileInfo &file = m_files.at(row);
        if (file.id != fileID || !QFileInfo(file.fileName).suffix().isEmpty())
            continue;
        if (auto *widget = qobject_cast<MXDocRowWidget *>(m_list->itemWidget(m_list->item(row))))
            widget->setTypeImage(MXDocRowWidget::typePicture(suffix, file.fileName));
    }
}
