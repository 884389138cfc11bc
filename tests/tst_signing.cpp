// Records that prove who made them, with real keys and real files: the laboratory's authority set
// up and a technician's key certified (and revoked), records signed as they close and chained,
// a record rewritten behind the console's back (its SHA-256 computed again) and one deleted from
// the file found, a wrong passphrase that leaves the record open and saved, another laboratory's
// record listed as foreign, and the certificate PDF signed as pdfsig checks it. Run once more
// with a Secret Service (gnome-keyring under dbus-run-session) for the system's key store.
#include "CheckedStore.h"
#include "Laboratory.h"
#include "PdfSignature.h"
#include "RawDatabase.h"
#include "RecordCheck.h"
#include "RecordSamples.h"
#include "TechnicianSigner.h"

#include "Certificate.h"
#include "RecordLife.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

using namespace records;
using namespace testsupport;

namespace {

const QByteArray kOffice = "office passphrase";
const QByteArray kTechnician = "technician passphrase";

struct Signing
{
    explicit Signing(bool systemStore = false)
    {
        QDir().mkpath(lab());
        QDir().mkpath(data());
        signer.emplace(setup(systemStore, [this](const QString &, bool) { return passphrase; }));
        t.visit.setSigner(&*signer);
        t.visit.setProvider({QStringLiteral("Scales Service Co."), QStringLiteral("4 Harbour Road"), {}, {}, {}});
    }
    signing::SignerSetup setup(bool systemStore, std::function<QByteArray(const QString &, bool)> ask)
    {
        signing::SignerSetup s;
        s.dataFolder = data();
        s.laboratoryFolder = lab();
        s.who = [] { return signing::Name{QStringLiteral("Anna Berg"), QStringLiteral("Scales Service Co.")}; };
        s.passphrase = std::move(ask);
        s.systemStore = systemStore;
        return s;
    }
    QString lab() const { return t.dir.filePath(QStringLiteral("lab")); }
    QString data() const { return t.dir.filePath(QStringLiteral("data")); }
    // A record of platform150 opened, read at zero, the rest not performed, closed.
    QString visit(int second = 0)
    {
        t.ms += 600000 + second;
        Instrument in = platform150();
        in.customer = QStringLiteral("Mill & Sons Ltd");
        if (const QString why = t.visit.start(in, {}, true); !why.isEmpty())
            return why;
        t.visit.setDetails({QStringLiteral("Anna Berg"), {}, {}, {}});
        t.reports({0, 0});
        t.visit.capture(Phase::AsFound, {Test::Weighing, QStringLiteral("up"), 0});
        QList<PointKey> rest;
        for (const Point &p : t.visit.record()->asFound)
            if (!p.reading)
                rest << keyOf(p);
        t.visit.markNotPerformed(Phase::AsFound, rest, QStringLiteral("not asked for"));
        return t.visit.close();
    }
    QString certifyTechnician()
    {
        QByteArray issued;
        return signing::certify(lab(), kOffice, signer->request(), 730, &issued);
    }
    LoadedRecord load(const QString &uuid)
    {
        signing::CheckedStore checked(t.store, lab());
        return *checked.load(uuid);
    }
    QStringList problems()
    {
        QStringList unreadable;
        QList<Record> all;
        const signing::Trust trust = signing::readTrust(lab());
        for (LoadedRecord &r : t.store.closedRecords(&unreadable)) {
            signing::checkSeal(r, trust);
            if (!r.intact)
                unreadable << recordNumber(r.record) + QStringLiteral(": ") + r.sealNote;
            all << r.record;
        }
        return unreadable + signing::chainProblems(all);
    }

    TestVisit t;
    QByteArray passphrase = kTechnician;
    std::optional<signing::TechnicianSigner> signer;
};

// The technician's answers, in order, and what they were told.
struct ScriptedAsker : Asker
{
    bool confirm(const QString &question) override
    {
        asked << question;
        return answers.isEmpty() || answers.takeFirst();
    }
    QString reason(const QString &question) override
    {
        asked << question;
        return reasons.isEmpty() ? QString() : reasons.takeFirst();
    }
    void tell(const QString &message, bool) override { told << message; }
    QList<bool> answers;
    QStringList reasons, asked, told;
};

QString pdfsig(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("pdfsig"), {path});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}

} // namespace

class tst_Signing : public QObject
{
    Q_OBJECT

private slots:
    // The technician's key, made at the first closing under a passphrase (no key store here),
    // never in clear on disk; its records "not certified" until the laboratory certifies the key,
    // then certified, the earlier ones too; chained one after the other. A wrong passphrase keeps
    // the record open and saved.
    void recordsSignedAndChained()
    {
        Signing s;
        QCOMPARE(signing::createLaboratory(s.lab(), QStringLiteral("Scales Service Co."), "short"),
                 QStringLiteral("The laboratory's passphrase needs at least 8 characters."));
        QCOMPARE(signing::createLaboratory(s.lab(), QStringLiteral("Scales Service Co."), kOffice), QString());
        QCOMPARE(s.visit(), QString());
        const Record first = *s.t.visit.record();
        QCOMPARE(first.chain->sequence, 1);
        QVERIFY(first.chain->previous.isEmpty());
        QFile key(QDir(s.data()).filePath(QStringLiteral("signing-key.pem")));
        QVERIFY(key.open(QIODevice::ReadOnly));
        const QByteArray stored = key.readAll();
        QVERIFY(stored.startsWith("-----BEGIN ENCRYPTED PRIVATE KEY-----"));
        QCOMPARE(s.signer->keptIn(), QStringLiteral("%1, under your passphrase").arg(QDir::toNativeSeparators(key.fileName())));
        LoadedRecord loaded = s.load(first.uuid);
        QVERIFY(loaded.intact);
        QCOMPARE(loaded.sealNote, QStringLiteral("signed by Anna Berg, not certified by the laboratory"));

        QCOMPARE(s.certifyTechnician(), QString());
        QByteArray none;
        QCOMPARE(signing::certify(s.lab(), "wrong passphrase", s.signer->request(), 730, &none),
                 QStringLiteral("The passphrase does not open the laboratory's private key."));
        QCOMPARE(s.load(first.uuid).sealNote, QStringLiteral("signed by Anna Berg, certified by Scales Service Co."));
        QCOMPARE(s.visit(1), QString());
        const Record second = *s.t.visit.record();
        QCOMPARE(second.chain->sequence, 2);
        QCOMPARE(second.chain->previous, first.sha256);
        QCOMPARE(signing::readCertificates(second.seal.certificates).size(), size_t(2)); // with the laboratory's

        // Another run of the console, its passphrase mistyped: the record stays open and saved.
        Signing again;
        again.passphrase = "not the passphrase";
        QDir().mkpath(again.data());
        QFile::copy(key.fileName(), QDir(again.data()).filePath(QStringLiteral("signing-key.pem")));
        QFile::copy(QDir(s.data()).filePath(QStringLiteral("signing-certificate.pem")),
                    QDir(again.data()).filePath(QStringLiteral("signing-certificate.pem")));
        const QString refused = again.visit();
        QVERIFY2(refused.startsWith(QLatin1String("The passphrase does not open your signing key"))
                     && refused.endsWith(QLatin1String("The record stays open and saved.")),
                 qPrintable(refused));
        QVERIFY(!again.t.visit.record()->closed() && !again.t.visit.unsaved());
        QVERIFY(!again.t.store.load(again.t.visit.record()->uuid)->record.closed());
        again.passphrase = kTechnician;
        QCOMPARE(again.t.visit.close(), QString());
    }

    // A closed record rewritten in the file, its SHA-256 computed again and the trigger dropped,
    // is refused; one deleted from the middle of the chain, and one slipped into it, are named.
    void changesBehindTheConsolesBack()
    {
        Signing s;
        QCOMPARE(signing::createLaboratory(s.lab(), QStringLiteral("Scales Service Co."), kOffice), QString());
        QStringList uuids;
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(s.visit(i), QString());
            uuids << s.t.visit.record()->uuid;
        }
        QCOMPARE(s.certifyTechnician(), QString());
        QVERIFY(s.problems().isEmpty());

        Record forged = s.t.store.load(uuids[1])->record;
        forged.technician = QStringLiteral("Ben Ode");
        forged.asFound[0].reading->indication += kg(0.03);
        forged.sha256 = forged.computeSha256();
        {
            RawDatabase raw(s.t.store.location());
            QVERIFY(raw.exec(QStringLiteral("DROP TRIGGER closed_records_never_change")));
            QVERIFY(raw.exec(QStringLiteral("UPDATE records SET body = '%1', sha256 = '%2' WHERE uuid = '%3'")
                                 .arg(QString::fromUtf8(forged.canonical()).replace(QLatin1Char('\''), QLatin1String("''")),
                                      forged.sha256, forged.uuid)));
            QVERIFY(raw.exec(QStringLiteral("DROP TRIGGER closed_records_stay")));
            QVERIFY(raw.exec(QStringLiteral("DELETE FROM records WHERE uuid = '%1'").arg(uuids[2])));
        }
        const LoadedRecord rewritten = s.load(uuids[1]);
        QVERIFY(!rewritten.intact);
        QCOMPARE(rewritten.sealNote, QStringLiteral("its signature does not hold: its contents were changed after Anna Berg signed them"));
        QString error;
        QVERIFY(s.load(uuids[0]).intact && s.load(uuids[3]).intact);
        const QString problems = s.problems().join(QLatin1Char('\n'));
        QVERIFY2(problems.contains(QStringLiteral("Record 3 of the chain of Anna Berg (key %1) is missing: it was deleted.")
                                       .arg(s.signer->publicKeyId().left(16))),
                 qPrintable(problems));

        // A record slipped into the chain: the second one signed again with its place, by a key
        // that is not the chain's.
        Record slipped = s.t.store.load(uuids[3])->record;
        slipped.uuid = QStringLiteral("0badf00d-0000-4000-8000-000000000000");
        slipped.sha256 = slipped.computeSha256();
        s.t.store.save(slipped);
        QVERIFY(s.problems().join(QLatin1Char(' ')).contains(QLatin1String("claim place 4")));
    }

    // The laboratory revokes the technician: closing is refused with what to do; records signed
    // before stay certified; one a console that had not heard of it yet signed afterwards is
    // refused by whoever checks with the new list. A record of another laboratory is foreign.
    void revokedAndForeign()
    {
        Signing s;
        QCOMPARE(signing::createLaboratory(s.lab(), QStringLiteral("Scales Service Co."), kOffice), QString());
        QCOMPARE(s.visit(), QString());
        QCOMPARE(s.certifyTechnician(), QString());
        const QString before = s.t.visit.record()->uuid;
        const QString office = s.t.dir.filePath(QStringLiteral("office"));
        QDir().mkpath(office);
        for (const char *file : {"laboratory.pem", "laboratory-issued.pem", "laboratory.crl", "laboratory-key.pem"})
            QVERIFY(QFile::copy(QDir(s.lab()).filePath(QLatin1String(file)), QDir(office).filePath(QLatin1String(file))));
        QString revoked; // from just after the first record closed
        QCOMPARE(signing::revoke(office, kOffice, QStringLiteral("Anna Berg"), kOpened.addMSecs(s.t.ms + 1000), &revoked), QString());
        QVERIFY(revoked.startsWith(QLatin1String("Anna Berg (serial ")));
        QCOMPARE(s.visit(1), QString()); // this console's copy of the list does not know yet
        const QString after = s.t.visit.record()->uuid;
        QVERIFY(QFile::remove(QDir(s.lab()).filePath(QStringLiteral("laboratory.crl"))));
        QVERIFY(QFile::copy(QDir(office).filePath(QStringLiteral("laboratory.crl")), QDir(s.lab()).filePath(QStringLiteral("laboratory.crl"))));
        QVERIFY(s.load(before).intact);
        const LoadedRecord late = s.load(after);
        QVERIFY(!late.intact);
        QVERIFY2(late.sealNote.contains(QLatin1String("after the laboratory revoked that certificate on")), qPrintable(late.sealNote));
        const QString refused = s.visit(2);
        QVERIFY2(refused.startsWith(QLatin1String("The laboratory revoked your certificate on")), qPrintable(refused));
        QVERIFY(!s.t.visit.record()->closed());

        // Another laboratory's technician.
        Signing other;
        QCOMPARE(signing::createLaboratory(other.lab(), QStringLiteral("Other Weighing Ltd"), kOffice), QString());
        QCOMPARE(other.visit(), QString());
        QCOMPARE(other.certifyTechnician(), QString());
        QCOMPARE(other.visit(1), QString());
        LoadedRecord foreign{other.t.store.load(other.t.visit.record()->uuid)->record, true};
        signing::checkSeal(foreign, signing::readTrust(s.lab()));
        QCOMPARE(foreign.signedBy, LoadedRecord::Foreign);
        QCOMPARE(foreign.sealNote, QStringLiteral("signed by Anna Berg under another laboratory (Other Weighing Ltd), not this one"));
    }

    // The certificate PDF signed with the technician's key: pdfsig finds the signature valid and
    // names the technician; one byte changed, it does not hold.
    void signedCertificatePdf()
    {
        Signing s;
        QCOMPARE(signing::createLaboratory(s.lab(), QStringLiteral("Scales Service Co."), kOffice), QString());
        QCOMPARE(s.visit(), QString());
        QCOMPARE(s.certifyTechnician(), QString());
        const QString pdf = s.t.dir.filePath(QStringLiteral("certificate.pdf"));
        QString error;
        QVERIFY2(writeCertificate(*s.t.visit.record(), pdf, &error), qPrintable(error));
        QCOMPARE(s.signer->signPdf(pdf, QStringLiteral("Calibration certificate")), QString());
        const QString report = pdfsig(pdf);
        QVERIFY2(report.contains(QLatin1String("Signer Certificate Common Name: Anna Berg"))
                     && report.contains(QLatin1String("Signature Validation: Signature is Valid."))
                     && report.contains(QLatin1String("Signing Hash Algorithm: SHA-256")),
                 qPrintable(report));
        const signing::PdfCheck check = signing::checkPdf(pdf);
        QVERIFY2(check.holds && check.wholeDocument && signing::nameOf(check.signer.get()).person == QLatin1String("Anna Berg"),
                 qPrintable(QStringLiteral("%1 %2 %3 %4").arg(check.signedAtAll).arg(check.holds).arg(check.wholeDocument).arg(check.problem)));
        QCOMPARE(check.chain.size(), size_t(1)); // the laboratory's certificate
        QFile f(pdf);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QByteArray bytes = f.readAll();
        const qsizetype at = bytes.indexOf("Mill & Sons Ltd");
        QVERIFY(at > 0 || bytes.size() > 2000);
        const qsizetype flip = at > 0 ? at : 1500;
        bytes[flip] = char(bytes[flip] ^ 0x01);
        f.seek(0);
        f.write(bytes);
        f.close();
        QVERIFY2(!pdfsig(pdf).contains(QLatin1String("Signature is Valid")), qPrintable(pdfsig(pdf)));
        QVERIFY(!signing::checkPdf(pdf).holds);
    }

    // The record's life without a window: begun (the plan's warnings told), closing asked about a
    // reading taken while unstable (No: that point to take again), then confirmed and signed; a
    // correction asks why; a wrong passphrase is told and the record stays open.
    void recordLifeWithoutWidgets()
    {
        Signing s;
        ScriptedAsker ask;
        RecordLife life(s.t.visit, ask);
        Instrument in = platform150();
        in.customer = QStringLiteral("Mill & Sons Ltd");
        QVERIFY(life.begin(in, {}, false, Acceptance::Simple, {QStringLiteral("Anna Berg"), {}, {}, {}}));
        QVERIFY(ask.told.value(0).startsWith(QLatin1String("Under simple acceptance U exceeds the MPE")));
        QCOMPARE(s.t.visit.record()->place, in.location);
        s.t.reports({0, 5}, 5, 1); // moving
        QCOMPARE(s.t.visit.capture(Phase::AsFound, {Test::Weighing, QStringLiteral("up"), 0}), QString());
        QList<PointKey> rest;
        for (const Point &p : s.t.visit.record()->asFound)
            if (!p.reading)
                rest << keyOf(p);
        s.t.visit.markNotPerformed(Phase::AsFound, rest, QStringLiteral("not asked for"));
        std::optional<std::pair<Phase, PointKey>> retake;
        ask.answers = {false};
        QVERIFY(!life.close(&retake));
        QCOMPARE(retake->second.load, 0);
        s.passphrase = "not it";
        ask.answers = {true, true};
        QVERIFY(!life.close());
        QVERIFY(ask.told.last().startsWith(QLatin1String("Your signing key needs a passphrase of 8 characters")));
        QVERIFY(!s.t.visit.record()->closed());
        s.passphrase = kTechnician;
        ask.answers = {true, true};
        QVERIFY(life.close());
        QCOMPARE(s.t.visit.record()->verdict, Verdict::Fail); // kept as FAIL (unstable)
        QVERIFY(!s.t.visit.record()->seal.empty());
        ask.reasons = {QStringLiteral("wrong customer")};
        QVERIFY(life.correct());
        QCOMPARE(s.t.visit.record()->correctionReason, QStringLiteral("wrong customer"));
        ask.reasons = {QStringLiteral("started by mistake")};
        QVERIFY(life.discard());
        QCOMPARE(s.t.visit.record()->chain->sequence, 2);
    }

    // The system's key store (the Secret Service of gnome-keyring, started for this test): the key
    // goes there, no file holds it, and another run of the console finds it.
    void systemKeyStore()
    {
        if (qEnvironmentVariable("VANTOR_TEST_SECRET_SERVICE") != QLatin1String("1"))
            QSKIP("run by the keychain test, under dbus-run-session with gnome-keyring");
        Signing s(true);
        QCOMPARE(s.visit(), QString());
        QCOMPARE(s.signer->keptIn(), QStringLiteral("the system's key store"));
        QVERIFY(!QFile::exists(QDir(s.data()).filePath(QStringLiteral("signing-key.pem"))));
        signing::TechnicianSigner next(s.setup(true, [](const QString &, bool) { return QByteArray(); }));
        QCOMPARE(next.keyId(), s.t.visit.record()->chain->key);
        QCOMPARE(next.forget(), QString());
    }
};

QTEST_MAIN(tst_Signing)
#include "tst_signing.moc"
