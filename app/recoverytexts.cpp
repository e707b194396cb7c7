/*
 * Turns a JournalRecovery::Reason into Portuguese text for display. reasonText picks the wording
 * by cause and hands the repeated sentence frames to small helpers, which add the journal's or
 * file's name, the system's error or the closing words. Which fields of the reason are read
 * depends on the cause, so a cause must arrive with the figures, owner or error number its case
 * uses.
 */
#include "app/recoverytexts.h"

#include <cstring>

#include "app/resulttext.h"

namespace RecoveryTexts
{
namespace
{
using Cause = JournalRecovery::Reason::Cause;

// The words carry their article because they follow the owner and a comma, as in "dono ana, um
// socket".
QString kindText(JournalRecovery::EntryKind kind)
{
    switch (kind)
    {
    case JournalRecovery::EntryKind::File:
        return "um arquivo";
    case JournalRecovery::EntryKind::SymbolicLink:
        return "um link simbólico";
    case JournalRecovery::EntryKind::NamedPipe:
        return "um pipe nomeado";
    case JournalRecovery::EntryKind::Folder:
        return "uma pasta";
    case JournalRecovery::EntryKind::Socket:
        return "um socket";
    case JournalRecovery::EntryKind::Device:
        return "um dispositivo";
    }
    // Reached only by a value that no case names; without a default, the compiler can still warn
    // of an enumerator left out.
    return "uma entrada";
}

QString ownerText(const JournalRecovery::Reason& reason)
{
    // An owner without a name is shown by number: uid 1000 gives "dono uid 1000".
    return "dono " + (reason.sOwnerName.empty() ? "uid " + QString::number(reason.uOwner)
                                                : QString::fromLocal8Bit(reason.sOwnerName.c_str()));
}

QString withError(const QString& sWhat, const JournalRecovery::Reason& reason)
{
    // Uses the error number stored in the reason, not errno, which later calls may have changed.
    // strerror answers in the locale's encoding, hence fromLocal8Bit.
    return sWhat + ": " + QString::fromLocal8Bit(std::strerror(reason.iError)) + ".";
}

// sWhat is a predicate without a full stop, such as "está danificado", since the journal is the
// sentence's subject.
QString leftAlone(const QString& sJournal, const QString& sWhat)
{
    return "O diário " + sJournal + " " + sWhat + "; ele foi deixado como está.";
}

// sHow goes inside the parentheses, so it needs neither a capital nor a full stop.
QString changed(const QString& sFile, const QString& sHow)
{
    return sFile + " mudou depois da ordenação interrompida (" + sHow + "); o diário foi deixado como está.";
}
}

QString reasonText(const JournalRecovery::Reason& reason, const QString& sFile, const QString& sJournal)
{
    switch (reason.cause)
    {
    case Cause::None:
        return "";
    // This cause and the next two give fragments without a full stop, naming neither file nor
    // journal; the caller has to supply the words around them.
    case Cause::NotARegularFile:
        return ownerText(reason) + ", " + kindText(reason.kind);
    case Cause::OfAnotherOwner:
        return ownerText(reason);
    case Cause::WritableByOthers:
        return ownerText(reason) + ", gravável por outros";
    case Cause::DamagedSize:
        return leftAlone(sJournal, "está danificado (" + groupedNumber(reason.uFigure) + " bytes)");
    case Cause::Damaged:
        return leftAlone(sJournal, "está danificado");
    case Cause::EarlierVersion:
        return leftAlone(sJournal,
                         "foi gravado por uma versão anterior, que registrava pouco demais para "
                         "distinguir o conteúdo deste arquivo de um mais novo");
    case Cause::OfAnotherFile:
        return leftAlone(sJournal, "é de outro arquivo");
    case Cause::MoreKeysThanFile:
        return leftAlone(sJournal, "conta mais chaves do que " + sFile + " contém");
    case Cause::MadeAnew:
        return changed(sFile, "foi criado de novo");
    // uFigure is the size found and uExpected the size it should have been: 800 and 400 read "tem
    // 800 bytes, não 400".
    case Cause::SizeChanged:
        return changed(sFile,
                       "tem " + groupedNumber(reason.uFigure) + " bytes, não " + groupedNumber(reason.uExpected));
    case Cause::WrittenAfterLastWrite:
        return changed(sFile, "foi gravado depois da última gravação da ordenação");
    case Cause::WrittenAfterStop:
        return changed(sFile, "foi gravado depois que a ordenação parou");
    // Here uFigure counts keys, not bytes, and the verb follows it: "1 chave difere", "2 chaves
    // diferem".
    case Cause::TooManyKeysDiffer:
        return changed(sFile, groupedNumber(reason.uFigure) +
                                  (reason.uFigure == 1 ? " chave difere" : " chaves diferem") +
                                  ", mais do que a ordenação mantinha na memória");
    case Cause::KeysDifferOutsideStretch:
        return changed(sFile, "há chaves diferentes fora do trecho que a ordenação particionava");
    case Cause::AnotherSort:
        return "Outra ordenação está usando o arquivo.";
    case Cause::JournalUnreadable:
        return withError("Não foi possível ler o diário " + sJournal, reason);
    case Cause::FileUnopenable:
        return withError("Não foi possível abrir " + sFile, reason);
    case Cause::FileNotRegular:
        return sFile + " não é um arquivo comum.";
    case Cause::FileUnlockable:
        return withError("Não foi possível travar " + sFile, reason);
    case Cause::FileUnreadable:
        return withError("Não foi possível ler " + sFile, reason);
    case Cause::FileUnwritable:
        return withError("Não foi possível gravar " + sFile, reason);
    case Cause::FileUnsyncable:
        return withError("Não foi possível sincronizar " + sFile, reason);
    // The restore itself succeeded, and the sentence says so first; the error belongs to the
    // journal's removal alone.
    case Cause::JournalNotRemovedAfterRestore:
        return withError("As chaves foram restauradas, mas o diário " + sJournal + " não pôde ser removido", reason);
    case Cause::JournalNotRemovable:
        return withError("Não foi possível remover o diário " + sJournal, reason);
    }
    return "";
}
}
