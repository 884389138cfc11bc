// Records shared by a service team on a real PostgreSQL server that the test command starts for
// these tests alone (tests/postgres.sh): two consoles writing at once, the server stopped in the
// middle of a sending, schemas of other versions, a record changed on the server, no server at
// all, and the command line reading from the server.
#include "DriftWindow.h"
#include "Intervals.h"
#include "RawDatabase.h"
#include "RecordSamples.h"
#include "SampleVisits.h"
#include "RecordWindow.h"
#include "ServerLink.h"
#include "SyncedStore.h"
#include "RecordCheck.h"
#include "TechnicianSigner.h"

#include <QApplication>
#include <QChart>
#include <QLineSeries>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>
#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace records;
using testsupport::visitOn;

namespace {

const QString kFolder = qEnvironmentVariable("VANTOR_TEST_PG");

ServerAddress serverFor(const QString &dbname)
{
    QString why;
    return *parseServerAddress(QStringLiteral("host=%1 user=vantor dbname=%2").arg(kFolder, dbname), &why);
}

// A superuser connection to a database of the test server.
struct Admin
{
    explicit Admin(const QString &dbname = QStringLiteral("postgres"))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setConnectOptions(serverFor(dbname).connectionString());
        db.open();
    }
    ~Admin()
    {
        QSqlDatabase::database(name).close();
        QSqlDatabase::removeDatabase(name);
    }
    QVariant value(const QString &sql)
    {
        QSqlQuery q(QSqlDatabase::database(name));
        return q.exec(sql) && q.next() ? q.value(0) : QVariant();
    }
    bool exec(const QString &sql) { return QSqlQuery(QSqlDatabase::database(name)).exec(sql); }
    QString name = QStringLiteral("admin-%1").arg(quintptr(this));
};

bool server(const char *action)
{
    return QProcess::execute(qEnvironmentVariable("VANTOR_TEST_PG_SCRIPT"), {QLatin1String(action), kFolder}) == 0;
}

// A closed record of scale indexNo, as a console closes one.
Record closedRecord(const QString &indexNo, int n)
{
    Instrument in;
    in.indexNo = indexNo;
    in.max = 150 * kMicro;
    in.min = kMicro;
    in.e = kMicro / 20;
    in.d = kMicro / 100;
    const QDateTime opened = QDateTime(QDate(2026, 12, 7), QTime(8, 0), Qt::UTC).addSecs(n);
    Record r = newRecord(in, QStringLiteral("001"), false, opened);
    r.asFound[0].reading = Reading{.indication = n, .at = opened};
    r.closedAt = opened.addSecs(60);
    r.verdict = verdictOf(r);
    r.sha256 = r.computeSha256();
    return r;
}

// This computer's records file with `count` closed records waiting for the server.
void waitingRecords(const QString &path, const QString &indexNo, int count)
{
    SqliteStore local(path);
    for (int i = 0; i < count; ++i) {
        const Record r = closedRecord(indexNo, i);
        local.save(r);
        local.queueForServer(r.uuid);
    }
}

// A console of its own: writes `count` records offline first and sends them (tst_server --console).
int console(const QString &path, const QString &dbname, const QString &indexNo, int count)
{
    waitingRecords(path, indexNo, count);
    SyncedStore store(path, serverFor(dbname));
    store.sendWaiting();
    return QTest::qWaitFor([&] { return store.status().waiting == 0 && store.status().serverError.isEmpty(); }, 60000) ? 0 : 1;
}

} // namespace

class tst_Server : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(!kFolder.isEmpty(), "VANTOR_TEST_PG names the test server's folder"); }

    void addresses()
    {
        QString why;
        const auto uri = parseServerAddress(QStringLiteral("postgresql://tech%201@db.example:5433/records?sslmode=require"), &why);
        QVERIFY(uri);
        QCOMPARE(uri->connectionString(), QStringLiteral("user='tech 1' host='db.example' port='5433' dbname='records' sslmode='require'"));
        QCOMPARE(uri->name(), QStringLiteral("tech 1@db.example:5433/records"));
        QCOMPARE(parseServerAddress(QStringLiteral("host=/run/pg dbname='a b\\'c'"), &why)->value(QStringLiteral("dbname")),
                 QStringLiteral("a b'c"));
        for (const char *withPassword : {"postgresql://tech1:secret@db.example/records", "postgres://db.example/r?password=secret",
                                         "host=db.example password=secret"}) {
            why.clear();
            QVERIFY(!parseServerAddress(QLatin1String(withPassword), &why));
            QVERIFY2(why.contains(QLatin1String("password")) && why.contains(QLatin1String(".pgpass")), qPrintable(why));
        }
        QVERIFY(!parseServerAddress(QStringLiteral("host=x dbname='open"), &why));
        for (const char *notLibpq : {"Host=db.example", "host=db.example db-name=x", "{\"host\": \"db\"}"}) {
            QVERIFY(!parseServerAddress(QLatin1String(notLibpq), &why));
            QVERIFY2(why.contains(QLatin1String("not one libpq reads")), qPrintable(why));
        }
    }

    // Two consoles send at the same time: every record arrives, none twice, and the command line
    // and a third console list them from the server.
    void twoConsolesAtOnce()
    {
        Admin admin;
        QVERIFY(admin.exec(QStringLiteral("CREATE DATABASE team")));
        QTemporaryDir dir;
        QList<QProcess *> consoles;
        for (const char *scale : {"11111111111", "11111111111"}) {
            auto *p = new QProcess(this);
            p->start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--console"), dir.filePath(QStringLiteral("%1.sqlite").arg(consoles.size())), QStringLiteral("team"),
                      QLatin1String(scale), QStringLiteral("150")});
            consoles << p;
        }
        for (QProcess *p : consoles)
            QVERIFY(p->waitForFinished(120000) && p->exitCode() == 0);
        Admin team(QStringLiteral("team"));
        QCOMPARE(team.value(QStringLiteral("SELECT count(*) FROM service_records")).toInt(), 300);
        QCOMPARE(team.value(QStringLiteral("SELECT count(DISTINCT sha256) FROM service_records")).toInt(), 300);

        // Sent again (the connection dropped after the server stored them): stored once.
        ServerLink link(serverFor(QStringLiteral("team")));
        const Record once = closedRecord(QStringLiteral("22222222222"), 1);
        QStringList sent;
        link.send({once}, &sent);
        link.send({once}, &sent);
        QCOMPARE(sent.size(), 2);
        QCOMPARE(link.history(QStringLiteral("22222222222")).size(), 1);

        // A third computer sees every technician's records, and its own waiting one marked so.
        const QString third = dir.filePath(QStringLiteral("third.sqlite"));
        SyncedStore store(third, serverFor(QStringLiteral("team")));
        QCOMPARE(store.history(QStringLiteral("11111111111")).size(), 0); // asked; the answer comes later
        QTRY_COMPARE_WITH_TIMEOUT(store.history(QStringLiteral("11111111111")).size(), 300, 20000);
        QVERIFY(store.history(QStringLiteral("11111111111"))[0].source.startsWith(QLatin1String("server (vantor)")));

        // A scale described on one computer is found described on another, its customer with it.
        Instrument described = closedRecord(QStringLiteral("33333333333"), 1).instrument;
        described.customer = QStringLiteral("Mill & Sons");
        store.saveInstrument(described);
        QTRY_COMPARE_WITH_TIMEOUT(team.value(QStringLiteral("SELECT count(*) FROM scale_instruments")).toInt(), 1, 20000);
        SyncedStore fourth(dir.filePath(QStringLiteral("fourth.sqlite")), serverFor(QStringLiteral("team")));
        QSignalSpy described4(&fourth, &RecordStore::instrumentsChanged);
        QVERIFY(!fourth.instrument(described.indexNo)); // asked; the answer comes later
        QTRY_VERIFY_WITH_TIMEOUT(!described4.isEmpty(), 20000);
        QCOMPARE(fourth.instrument(described.indexNo), std::optional<Instrument>(described));

        QTemporaryDir portable; // the command line of a portable copy, reading from the server
        QVERIFY(QFile::copy(QCoreApplication::applicationDirPath() + "/vantor_cal", portable.filePath("vantor_cal")));
        QProcess cli;
        cli.start(portable.filePath("vantor_cal"), {QStringLiteral("--records-server"), serverFor(QStringLiteral("team")).connectionString(),
                                                    QStringLiteral("--list-records"), QStringLiteral("22222222222")});
        QVERIFY(cli.waitForFinished(60000));
        const QString listed = QString::fromUtf8(cli.readAllStandardOutput());
        QVERIFY2(listed.contains(recordNumber(once)) && listed.contains("server (vantor)"),
                 qPrintable(listed));
    }

    // Two technicians' records of three scales over three years, with the intervals their
    // customers agreed: the office's due list from the server (every technician's) and from one
    // technician's file alone, as text and CSV; a mistyped option refused; the History tab of a
    // third computer: the due date from the server's agreement, the drift of scale A as a chart.
    void dueFromTheServer()
    {
        Admin admin;
        QVERIFY(admin.exec(QStringLiteral("CREATE DATABASE due")));
        const QDate today = QDate::currentDate();
        const QString a = QStringLiteral("11111111111"), b = QStringLiteral("22222222222"), c = QStringLiteral("33333333333");
        const Record aOld = visitOn(a, today.addYears(-2), {0, 0, 0.01, 0.01, 0.01, 0.01});
        Record aLast = visitOn(a, today.addMonths(-12).addDays(-6), {0, 0, 0.01, 0.02, 0.03, 0.07}); // overdue 6 days
        const Record bLast = visitOn(b, today.addMonths(-12).addDays(10), {0});                          // due in 10 days
        const Record cLast = visitOn(c, today.addMonths(-1), {0});                                       // 24 months: not due
        const auto agreed = [](const QString &indexNo, int months) {
            return IntervalAgreement{indexNo, months, QDate(2024, 1, 10), QStringLiteral("Anna Berg"),
                                     QDateTime(QDate(2024, 1, 10), QTime(10, 0), Qt::UTC)};
        };
        aLast.due = dueAtClosing(aLast, {agreed(a, 12)}, aLast.closedAt); // as closing seals and signs it
        QTemporaryDir dir;
        signing::TechnicianSigner signer({dir.path(), dir.path(), [] { return signing::Name{QStringLiteral("Anna Berg"), {}}; },
                                          [](const QString &, bool) { return QByteArray("technician passphrase"); }, false});
        aLast = testsupport::signedBy(aLast, signer);
        {
            SyncedStore first(dir.filePath(QStringLiteral("first.sqlite")), serverFor(QStringLiteral("due")));
            SyncedStore second(dir.filePath(QStringLiteral("second.sqlite")), serverFor(QStringLiteral("due")));
            for (const Record &r : {aOld, aLast}) {
                first.saveInstrument(r.instrument);
                first.save(r);
            }
            first.saveAgreement(agreed(a, 12));
            for (const Record &r : {bLast, cLast}) {
                second.saveInstrument(r.instrument);
                second.save(r);
            }
            second.saveAgreement(agreed(b, 12));
            second.saveAgreement(agreed(c, 24));
            Admin team(QStringLiteral("due"));
            QTRY_COMPARE_WITH_TIMEOUT(team.value(QStringLiteral("SELECT count(*) FROM scale_intervals")).toInt(), 3, 30000);
            QTRY_COMPARE_WITH_TIMEOUT(team.value(QStringLiteral("SELECT count(*) FROM service_records")).toInt(), 4, 30000);
            QTRY_VERIFY_WITH_TIMEOUT(first.status().waiting == 0 && second.status().waiting == 0, 30000);
            QVERIFY(!team.exec(QStringLiteral("UPDATE scale_intervals SET months = 60"))); // kept as entered
        }

        QTemporaryDir office; // a portable copy: its records file is the first technician's
        QVERIFY(QFile::copy(QCoreApplication::applicationDirPath() + "/vantor_cal", office.filePath("vantor_cal")));
        QVERIFY(QFile::copy(dir.filePath(QStringLiteral("first.sqlite")), SqliteStore::defaultPath(office.path())));
        const auto run = [&](const QStringList &args, int *status) {
            QProcess cli;
            cli.start(office.filePath("vantor_cal"), args);
            cli.waitForFinished(60000);
            *status = cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
            return QString::fromUtf8(cli.readAllStandardOutput() + cli.readAllStandardError());
        };
        int status = -1;
        const QString csv = office.filePath(QStringLiteral("due.csv"));
        QString out = run({QStringLiteral("--records-server"), serverFor(QStringLiteral("due")).connectionString(), QStringLiteral("--due"),
                           QStringLiteral("--csv"), csv}, &status);
        QCOMPARE(status, 0);
        QVERIFY2(out.contains(a + QStringLiteral(" ")) && out.contains(QLatin1String("overdue 6 d")) && out.contains(b + QStringLiteral(" "))
                     && out.contains(QLatin1String("due in 10 d")) && !out.contains(c),
                 qPrintable(out));
        QFile written(csv);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = written.readAll().split('\n');
        QCOMPARE(lines.value(1).left(12), a.toUtf8() + ',');
        QCOMPARE(lines.value(2).left(12), b.toUtf8() + ',');
        out = run({QStringLiteral("--due"), QStringLiteral("5")}, &status); // this computer alone: the first technician's scale
        QVERIFY2(status == 0 && out.contains(a) && !out.contains(b), qPrintable(out));
        out = run({QStringLiteral("--export-recrod"), QStringLiteral("x")}, &status);
        QVERIFY2(status == 2 && out.contains(QLatin1String("Unknown option --export-recrod")) && out.contains(QLatin1String("Usage:")),
                 qPrintable(out));
        for (const char *days : {"-3", "+3", "3.5", "3661", "1e3"}) { // whatever it looks like
            out = run({QStringLiteral("--due"), QLatin1String(days)}, &status);
            QVERIFY2(status == 2 && out.contains(QLatin1String("--due wants a number of days from 0 to 3660")), days);
        }

        // One record, one certificate: from the server (a computer without it) and from the file.
        QTemporaryDir elsewhere;
        QVERIFY(QFile::copy(QCoreApplication::applicationDirPath() + "/vantor_cal", elsewhere.filePath("vantor_cal")));
        const QString fromServer = elsewhere.filePath(QStringLiteral("server.pdf")), fromFile = office.filePath(QStringLiteral("file.pdf"));
        QProcess cli;
        cli.start(elsewhere.filePath("vantor_cal"), {QStringLiteral("--records-server"), serverFor(QStringLiteral("due")).connectionString(),
                                                     QStringLiteral("--export-record"), aLast.uuid, QStringLiteral("--pdf"), fromServer});
        QVERIFY(cli.waitForFinished(60000) && cli.exitCode() == 0);
        QCOMPARE(run({QStringLiteral("--export-record"), aLast.uuid, QStringLiteral("--pdf"), fromFile}, &status).isEmpty(), false);
        const QString text = testsupport::pdfText(fromFile);
        QVERIFY2(status == 0 && text.contains(QStringLiteral("Next calibration due, as agreed with the customer: ") + dueMonth(aLast.due->due)),
                 qPrintable(text));
        QCOMPARE(testsupport::pdfText(fromServer), text);

        // A third computer shows scale A: due date and drift from what the others sent.
        SyncedStore third(dir.filePath(QStringLiteral("third.sqlite")), serverFor(QStringLiteral("due")));
        Visit visit;
        RecordWindow window(visit);
        window.setStore(&third);
        window.show();
        visit.onDeviceEvent({DeviceEvent::LoggedIn, 1, false, a});
        window.tabs->setCurrentWidget(window.history);
        QTRY_COMPARE_WITH_TIMEOUT(window.history->list->topLevelItemCount(), 2, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(window.history->due->text().startsWith(QLatin1String("Overdue since")), 30000);
        QVERIFY2(window.history->hint->isVisible() && window.history->hint->text().contains(QLatin1String("93 %")),
                 qPrintable(window.history->hint->text()));
        window.history->showDrift->click();
        auto *drift = window.findChild<DriftWindow *>();
        QVERIFY(drift && drift->isVisible());
        QLineSeries *at150 = nullptr;
        for (QAbstractSeries *series : drift->chart->series())
            if (series->name() == QLatin1String("150.00 kg"))
                at150 = qobject_cast<QLineSeries *>(series);
        QVERIFY(at150);
        QCOMPARE(at150->count(), 2);
        QCOMPARE(at150->at(0).y(), 0.01);
        QCOMPARE(at150->at(1).y(), 0.07);
        QCOMPARE(qint64(at150->at(1).x()), aLast.openedAt.addSecs(60).toMSecsSinceEpoch()); // its first reading
        QCOMPARE(drift->table->rowCount(), 12);
        if (const QByteArray shot = qgetenv("VANTOR_SHOT"); !shot.isEmpty()) {
            drift->grab().save(QString::fromLocal8Bit(shot) + QStringLiteral("-drift.png"));
            window.resize(1050, 579); // as beside the console on 1366x768
            QTest::qWait(50);
            window.grab().save(QString::fromLocal8Bit(shot) + QStringLiteral("-history.png"));
        }
        emit at150->clicked(at150->at(0)); // the older visit's record opens
        QTRY_COMPARE(visit.record()->uuid, aOld.uuid);
        drift->show(b, driftOf({bLast}), 2, QStringLiteral("kg"));
        QCOMPARE(drift->note->text(), QStringLiteral("One visit so far: nothing to compare yet."));
    }

    // The server stops in the middle of a sending and comes back: nothing lost, nothing doubled.
    void serverStoppedWhileSending()
    {
        Admin admin;
        QVERIFY(admin.exec(QStringLiteral("CREATE DATABASE stopped")));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("local.sqlite"));
        waitingRecords(path, QStringLiteral("33333333333"), 2000);
        SyncedStore store(path, serverFor(QStringLiteral("stopped")));
        store.setRetryInterval(3600000); // no retry of its own in this test: sent again below
        store.sendWaiting();
        {
            Admin watch(QStringLiteral("stopped"));
            QTRY_VERIFY_WITH_TIMEOUT(watch.value(QStringLiteral("SELECT to_regclass('service_records') IS NOT NULL AND "
                                                                "(SELECT count(*) > 0 FROM service_records)")).toBool(),
                                     60000);
            QVERIFY(server("pause"));
        }
        QTRY_VERIFY_WITH_TIMEOUT(!store.status().serverError.isEmpty(), 60000);
        QVERIFY(store.status().waiting > 0 && store.status().waiting < 2000);
        QVERIFY(server("resume"));
        store.sendWaiting();
        QTRY_VERIFY_WITH_TIMEOUT(store.status().waiting == 0 && store.status().serverError.isEmpty(), 60000);
        Admin after(QStringLiteral("stopped"));
        QCOMPARE(after.value(QStringLiteral("SELECT count(*) FROM service_records")).toInt(), 2000);
        QCOMPARE(SqliteStore(path).history(QString()).size(), 2000);
    }

    // A schema of the earlier version is upgraded in place; a newer one is left alone.
    void schemaVersions()
    {
        Admin admin;
        QVERIFY(admin.exec(QStringLiteral("CREATE DATABASE earlier")) && admin.exec(QStringLiteral("CREATE DATABASE newer")));
        const Record r = closedRecord(QStringLiteral("44444444444"), 1);
        {
            Admin earlier(QStringLiteral("earlier"));
            const QList<QStringList> steps = ServerLink::schemaSteps();
            for (const QString &sql : steps.first())
                QVERIFY(earlier.exec(sql));
            QVERIFY(earlier.exec(QStringLiteral("UPDATE vantor_schema SET version = 1")));
            QVERIFY(earlier.exec(QStringLiteral("INSERT INTO service_records (uuid, index_no, revision, opened_at, closed_at, "
                                                "user_type, verdict, sha256, body) VALUES ('%1', '%2', 1, now(), now(), '001', "
                                                "'%3', '%4', '%5')")
                                     .arg(r.uuid, r.instrument.indexNo, verdictName(r.verdict), r.sha256,
                                          QString::fromUtf8(r.canonical()).replace(QLatin1Char('\''), QLatin1String("''")))));
        }
        ServerLink link(serverFor(QStringLiteral("earlier")));
        QCOMPARE(link.history(QStringLiteral("44444444444")).size(), 1);
        QCOMPARE(link.history(QStringLiteral("44444444444")).value(0).calibratedAt, r.asFound[0].reading->at); // from its body
        QVERIFY(link.load(r.uuid)->intact);
        Admin earlier(QStringLiteral("earlier"));
        QCOMPARE(earlier.value(QStringLiteral("SELECT version FROM vantor_schema")).toInt(), ServerLink::kSchemaVersion);
        QVERIFY(earlier.value(QStringLiteral("SELECT count(sent_from) + 1 FROM service_records")).toInt() == 1);

        Admin newer(QStringLiteral("newer"));
        QVERIFY(newer.exec(QStringLiteral("CREATE TABLE vantor_schema (version integer)")) &&
                newer.exec(QStringLiteral("INSERT INTO vantor_schema VALUES (9)")));
        ServerLink later(serverFor(QStringLiteral("newer")));
        try {
            later.history(QString());
            QFAIL("a newer schema was used");
        } catch (const StoreError &e) {
            QVERIFY2(e.message.contains(QLatin1String("newer")) && e.message.contains(QLatin1String("/newer")), qPrintable(e.message));
        }
        QCOMPARE(newer.value(QStringLiteral("SELECT version FROM vantor_schema")).toInt(), 9);
        QVERIFY(!newer.value(QStringLiteral("SELECT to_regclass('service_records') IS NOT NULL")).toBool());
    }

    // Closed records never change on the server; one changed there all the same is detected.
    void changedOnTheServer()
    {
        Admin admin;
        QVERIFY(admin.exec(QStringLiteral("CREATE DATABASE changed")));
        ServerLink link(serverFor(QStringLiteral("changed")));
        const Record r = closedRecord(QStringLiteral("55555555555"), 7);
        QStringList sent;
        link.send({r}, &sent);
        QVERIFY(link.load(recordNumber(r))->intact);
        Admin changed(QStringLiteral("changed"));
        QVERIFY(!changed.exec(QStringLiteral("UPDATE service_records SET verdict = 'PASS'")));
        QVERIFY(!changed.exec(QStringLiteral("DELETE FROM service_records")));
        QVERIFY(changed.exec(QStringLiteral("ALTER TABLE service_records DISABLE TRIGGER service_records_never_change")));
        QVERIFY(changed.exec(QStringLiteral("UPDATE service_records SET body = replace(body, '\"indication\":7', '\"indication\":8')")));
        QVERIFY(!link.load(r.uuid)->intact);
    }

    // Signed records on the server: one rewritten there with its SHA-256 computed again (the
    // trigger dropped) is refused, and one deleted there is found by --verify-records.
    void signaturesOnTheServer()
    {
        Admin admin;
        QVERIFY(admin.exec(QStringLiteral("CREATE DATABASE signatures")));
        QTemporaryDir dir;
        signing::TechnicianSigner signer({dir.path(), dir.path(), [] { return signing::Name{QStringLiteral("Anna Berg"), {}}; },
                                          [](const QString &, bool) { return QByteArray("technician passphrase"); }, false});
        QList<Record> chain;
        for (int n = 1; n <= 4; ++n)
            chain << testsupport::signedBy(closedRecord(QStringLiteral("77777777777"), n), signer, n,
                                           chain.isEmpty() ? QString() : chain.last().sha256);
        ServerLink link(serverFor(QStringLiteral("signatures")));
        QStringList sent;
        link.send(chain, &sent);
        QCOMPARE(sent.size(), 4);
        Record forged = chain[1];
        forged.technician = QStringLiteral("Ben Ode");
        forged.sha256 = forged.computeSha256();
        Admin changed(QStringLiteral("signatures"));
        QVERIFY(changed.exec(QStringLiteral("DROP TRIGGER service_records_never_change ON service_records")));
        QVERIFY(changed.exec(QStringLiteral("UPDATE service_records SET body = '%1', sha256 = '%2' WHERE uuid = '%3'")
                                 .arg(QString::fromUtf8(forged.canonical()).replace(QLatin1Char('\''), QLatin1String("''")),
                                      forged.sha256, forged.uuid)));
        QVERIFY(changed.exec(QStringLiteral("DELETE FROM service_records WHERE uuid = '%1'").arg(chain[2].uuid)));
        LoadedRecord loaded = *link.load(forged.uuid);
        QVERIFY(loaded.intact); // its SHA-256 matches: only the signature tells
        signing::checkSeal(loaded, signing::readTrust(dir.path()));
        QVERIFY(!loaded.intact && loaded.sealNote.startsWith(QLatin1String("its signature does not hold")));

        QVERIFY(QFile::copy(QCoreApplication::applicationDirPath() + "/vantor_cal", dir.filePath("vantor_cal")));
        QProcess cli;
        cli.start(dir.filePath("vantor_cal"), {QStringLiteral("--records-server"), serverFor(QStringLiteral("signatures")).connectionString(),
                                               QStringLiteral("--verify-records")});
        QVERIFY(cli.waitForFinished(60000));
        const QString out = QString::fromUtf8(cli.readAllStandardOutput());
        QCOMPARE(cli.exitCode(), 1);
        for (const QString &expected : {recordNumber(forged) + QStringLiteral(": refused: its signature does not hold"),
                                        QStringLiteral("Record 3 of the chain of Anna Berg (key %1) is missing").arg(signer.publicKeyId().left(16)),
                                        QStringLiteral("3 closed record(s)")})
            QVERIFY2(out.contains(expected), qPrintable(out));
    }

    // No server at all: records are kept here at once, and the record window says where they wait.
    void noServer()
    {
        QTemporaryDir dir;
        QString why;
        SyncedStore synced(dir.filePath(QStringLiteral("local.sqlite")),
                           *parseServerAddress(QStringLiteral("host=%1 dbname=x").arg(dir.filePath("gone")), &why));
        Visit visit;
        RecordWindow window(visit);
        window.setStore(&synced);
        window.show();
        synced.save(closedRecord(QStringLiteral("66666666666"), 1));
        QCOMPARE(SqliteStore(dir.filePath(QStringLiteral("local.sqlite"))).history(QString()).size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!synced.status().serverError.isEmpty(), 20000);
        QCOMPARE(synced.status().waiting, 1);
        QVERIFY2(window.serverStatus->text().contains(QLatin1String("1 record(s) wait on this computer"))
                     && window.serverStatus->text().contains(dir.filePath(QStringLiteral("local.sqlite"))),
                 qPrintable(window.serverStatus->text()));
    }
};

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc == 6 && QByteArray(argv[1]) == "--console")
        return console(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]),
                       QByteArray(argv[5]).toInt());
    tst_Server test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_server.moc"
