/*
 * Turns the raw row of a verified signature into the values the dialogs show. take owns the row,
 * reads the seal through MXSealInfoReader, opens the certificate found in the seal, and fills gaps
 * from the engine's own result. parseUtcText is the one reader of the stored time texts, for
 * signInstant as well as for the dialogs.
 */
#include "MXVerifyEntry.h"

#include "Log.h"
#include "MXCertTool.h"
#include "OESPluginManager.h"

namespace {

// Digits at [from, from + count) of the text, or -1.
int digitsAt(const QString &text, int from, int count)
{
    bool ok = false;
    const QString piece = text.mid(from, count);
    for (const QChar ch : piece) {
        // toInt alone would also accept signs and spaces, so "+1" could pass for a month; each
        // character has to be a plain digit.
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9'))
            return -1;
    }
    const int value = piece.toInt(&ok);
    return ok ? value : -1;
}

} // namespace

// The certificate object exists from the start, so take can open it without a check;
// hasCertificate asks for its bytes.
MXVerifyEntry::MXVerifyEntry()
    : certificate(new MXCertTool)
{
}

MXVerifyEntry::~MXVerifyEntry() = default;

bool MXVerifyEntry::hasCertificate() const
{
    return certificate && !certificate->certificateData().isEmpty();
}

QDateTime MXVerifyEntry::signInstant() const
{
    bool ok = false;
    return parseUtcText(signDate, &ok);
}

QDateTime MXVerifyEntry::parseUtcText(const QString &text, bool *ok)
{
    *ok = false;
    if (!text.endsWith(QLatin1Char('Z')))
        return QDateTime();
    int year = 0;
    int at = 0;
    if (text.size() == 13) {
        const int twoDigits = digitsAt(text, 0, 2);
        // "240131170000Z" has 13 characters and gives 2024, with the month starting at position 2.
        year = twoDigits < 0 ? -1 : 2000 + twoDigits;
        at = 2;
    } else if (text.size() == 15) {
        year = digitsAt(text, 0, 4);
        at = 4;
    } else {
        return QDateTime();
    }
    *ok = true;
    // A part that is not a number becomes -1, which makes the date or time invalid below.
    const int month = digitsAt(text, at, 2), day = digitsAt(text, at + 2, 2);
    const int hour = digitsAt(text, at + 4, 2), minute = digitsAt(text, at + 6, 2),
              second = digitsAt(text, at + 8, 2);
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    // The year needs its own test because QDate accepts negative years. "20240230120000Z" fails at
    // the date, with *ok already true.
    if (year < 0 || !date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time, Qt::UTC);
}

std::unique_ptr<MXVerifyEntry> MXVerifyEntry::take(stVerifySignData *row,
                                                   OESPluginManager *manager,
                                                   const QString &componentName,
                                                   QWidget *boxParent)
{
    return take(row, MXSealInfoReader::chooseComponent(manager, componentName), boxParent);
}

std::unique_ptr<MXVerifyEntry> MXVerifyEntry::take(stVerifySignData *row,
                                                   stOESWrapper *functions, QWidget *boxParent)
{
    // Ownership is taken first, so the row is deleted on every way out; it stays readable through
    // `row` until then.
    std::unique_ptr<stVerifySignData> owned(row);
    std::unique_ptr<MXVerifyEntry> entry(new MXVerifyEntry);
    // A null row still gives an entry, with empty values, so callers need not test the pointer.
    if (!row)
        return entry;
    entry->result = MXVerifyResult::fromRow(*row);
    entry->docId = row->docId;
    entry->signDate = row->signDate.isEmpty() ? entry->result.signTime : row->signDate;
    entry->provider = row->providerName;

    int code = 0;
    const MXSealInfoReader::Outcome outcome =
        MXSealInfoReader::read(functions, row->sealData, row->sealDataLen, &entry->seal, &code);
    entry->sealRead = outcome == MXSealInfoReader::Read;
    entry->sealMessage = MXSealInfoReader::outcomeText(outcome);
    // The error box depends on the code alone, whatever the outcome was.
    if (code != 0)
        OESPluginManager::showPlainText(boxParent, OESPluginManager::errorText(functions, code));
    // A signature that carries no seal data is not logged as a failed reading.
    if (outcome != MXSealInfoReader::Read && outcome != MXSealInfoReader::NoSealData)
        MXLOG_INFO(QStringLiteral("[MXVerifyEntry] seal of %1 not read: %2 (%3)")
                       .arg(row->company)
                       .arg(int(outcome))
                       .arg(code));

    // The copy gives open() a writable pointer: data() detaches it, so the bytes kept in the entry
    // stay as read.
    QByteArray der = entry->seal.certificate;
    entry->certificate->open(reinterpret_cast<unsigned char *>(der.data()), der.size());
    entry->certificate->close();
    entry->signer = entry->certificate->getSubjectCN();
    // The engine's signer stands in only when the seal was not read; a seal that was read but
    // whose certificate has no CN leaves the signer empty.
    if (entry->signer.isEmpty() && !entry->sealRead)
        entry->signer = entry->result.signer;
    entry->sealName = entry->sealRead ? entry->seal.name : entry->result.seal;
    return entry;
}
