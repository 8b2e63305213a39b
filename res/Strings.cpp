/*
 * Looks up the program's texts by number and fills in their placeholders. Both functions work from
 * one constant table; formatting looks its text up first, then copies it byte by byte, putting the
 * arguments in place of the markers. An unknown number gives an empty text rather than an error
 * either way, and callers get strings of their own.
 */
#include "res/Strings.h"

#include "res/Resource.h"

namespace {

// A row of the table. The text points at a literal, which lasts as long as the program, and is
// read up to its terminating zero.
struct StringResource {
    unsigned id;
    const char* text;
};

// The program's string table: every text of its own that a user can see. It holds no
// application title, so the application name stays the program file's name.
constexpr StringResource kStrings[] = {
    {IDS_ABOUTBOX, "&About Ambrik..."},
    {IDS_NOT_FOUND, "Jle trouve pas ton fichier"},
    {IDS_NOT_ON_THE_WEB, "Sur le web non plus"},
    {IDS_CANNOT_FETCH, "Jsais pas comment aller chercher ca sur le web: "},
    {IDS_LOCAL, "Local"},
    {IDS_REMOTE, "Remote"},
    {IDS_UNKNOWN, "?????"},
    {IDS_TOO_BIG, "Trop gros, jme suis arrete a %1 octets"},
    {IDS_OPENING, "Ouverture de %1"},
    {IDS_READING, "Lecture de %1"},
    {IDS_BYTES, "%1 octets"},
    {IDS_BYTES_OF, "%1 octets sur %2"},
    {IDS_CANCEL, "Annuler"},
    {IDS_CONTENT_NAME, "Contenu"},
    {IDS_WORD_WRAP, "Retour à la ligne automatique"},
    {IDS_FILE_CHANGED,
     "Le fichier a changé sur le disque : jle suis plus, tes modifications restent là"},
    {IDS_COPY_GONE, "Le fichier a changé depuis la copie : jai rien à coller"},
    {IDS_SEEKING_LINE, "Jcherche la ligne... %1 % (Échap pour arrêter)"},
    {IDS_READ_STOPPED, "Jme suis arrete a %1 octets: %2"},
    {IDS_CAUSE_CONNECTION_CUT, "la connexion a été coupée"},
    {IDS_CAUSE_NO_ANSWER, "le serveur ne répond plus"},
    {IDS_CAUSE_UNREACHABLE, "le serveur est injoignable"},
    {IDS_CAUSE_SECURE_CHANNEL, "la connexion sécurisée a échoué"},
    {IDS_CAUSE_TOO_MUCH_AT_ONCE, "le serveur a envoyé plus que je ne peux garder d'un coup"},
    {IDS_CAUSE_UNASKED_ENCODING, "le serveur a envoyé le contenu dans un codage que je ne lis pas"},
    {IDS_CAUSE_FILE_UNREADABLE, "le fichier ne se laisse pas lire"},
    {IDS_CAUSE_OTHER, "la lecture a échoué"},
    {IDS_CAUSE_ARCHIVE_DAMAGED, "l'archive est abîmée"},
    {IDS_CAUSE_ARCHIVE_CUT, "l'archive est coupée avant sa fin"},
    {IDS_CAUSE_ARCHIVE_MEMORY, "l'archive demande plus de mémoire que je ne peux lui en donner"},
    {IDS_CAUSE_CODING_BROKEN, "le contenu ne se décode pas comme le serveur l'annonce"},
    {IDS_ARCHIVE_TRAILING,
     "Des octets en trop suivent la fin de l'archive : je les ai laissés de côté"},
    {IDS_FALSE_CODING,
     "Le serveur dit avoir compressé le contenu en %1, mais il ne l'est pas : je le montre tel "
     "quel"},
    {IDS_UNREAD_CODING,
     "Le serveur a compressé le contenu en %1, que je ne sais pas lire : je le montre tel quel"},
    {IDS_OUT_OF_MEMORY, "Plus assez de mémoire, jai rien fait"},
    {IDS_ACTION_FAILED, "Ça a pas marché, jai rien fait"},
    // Between groups of three digits, as French writes them: a narrow no-break space.
    {IDS_THOUSANDS_SEPARATOR, "\u202f"},
    {IDS_FIND_FIELD, "Rechercher"},
    {IDS_FIND_NEXT, "Suivant"},
    {IDS_FIND_PREVIOUS, "Précédent"},
    {IDS_FIND_MATCH_CASE, "Respecter la casse"},
    {IDS_FIND_REGEX, "Expression régulière"},
    {IDS_FIND_CLOSE, "Fermer"},
    {IDS_FIND_ENTRY, "Rechercher..."},
    {IDS_GO_TO_LINE_ENTRY, "Aller à la ligne..."},
    {IDS_FIND_NOT_FOUND, "Introuvable"},
    {IDS_FIND_WRAPPED_FORWARD, "Reprise au début"},
    {IDS_FIND_WRAPPED_BACKWARD, "Reprise à la fin"},
    {IDS_FIND_SEARCHING, "Recherche... %1 %"},
    {IDS_FIND_REFUSED, "Expression refusée : %1"},
    {IDS_FIND_POSITION, "Ligne %1, colonne %2"},
    {IDS_GO_TO_LINE_TITLE, "Aller à la ligne"},
    {IDS_GO_TO_LINE_LABEL, "Numéro de ligne :"},
    {IDS_GO_TO_LINE_RANGE, "Numéro de ligne (1 à %1) :"},
    {IDS_TOP_LINE, "Ligne %1"},
    {IDS_ENCODING_MENU, "Codage des caractères"},
    {IDS_ENCODING_AUTOMATIC, "Automatique"},
    {IDS_ENCODING_UTF8, "Unicode (UTF-8)"},
    {IDS_ENCODING_UTF16LE, "Unicode (UTF-16 LE)"},
    {IDS_ENCODING_UTF16BE, "Unicode (UTF-16 BE)"},
    {IDS_ENCODING_WINDOWS1252, "Europe occidentale (Windows-1252)"},
    {IDS_ENCODING_ISO8859_15, "Europe occidentale, avec l'euro (ISO-8859-15)"},
    {IDS_ENCODING_WINDOWS1251, "Cyrillique (Windows-1251)"},
    {IDS_ENCODING_KOI8R, "Cyrillique (KOI8-R)"},
    {IDS_ENCODING_SHIFT_JIS, "Japonais (Shift_JIS)"},
    {IDS_ENCODING_GB18030, "Chinois simplifié (GB18030)"},
    {IDS_ENCODING_EUC_KR, "Coréen (EUC-KR)"},
};

}  // namespace

std::string LoadResString(unsigned id) {
    // The first row with the number wins, so a number given twice would hide its later row. The
    // rows need no order for this.
    for (const StringResource& entry : kStrings) {
        if (entry.id == id) return entry.text;
    }
    return {};
}

// The arguments are read during the call alone, and the result holds copies of them. With arg2
// left out, a %2 in the text is replaced by nothing.
std::string FormatResString(unsigned id, std::string_view arg1, std::string_view arg2) {
    const std::string format = LoadResString(id);
    std::string text;
    // The pass goes over the format, not over the result, so a %2 inside arg1 comes out as it is.
    // Going by bytes does not break accented letters: in UTF-8 no part of a longer character
    // equals a percent sign or a digit.
    for (std::size_t i = 0; i < format.size(); ++i) {
        // Any other percent sign is plain text. With arg1 "40", "Recherche... %1 %" gives
        // "Recherche... 40 %": the last sign has nothing after it, and the size check keeps the
        // look at the next byte inside the text. A %10 would give arg1 followed by 0.
        if (format[i] == '%' && i + 1 < format.size() &&
            (format[i + 1] == '1' || format[i + 1] == '2')) {
            text += format[i + 1] == '1' ? arg1 : arg2;
            // Steps onto the digit; the loop's own step then goes past it.
            ++i;
        } else {
            text += format[i];
        }
    }
    return text;
}
