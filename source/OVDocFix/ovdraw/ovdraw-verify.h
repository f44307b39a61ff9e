// ovdraw-verify.h: "ovdraw -V": the document's signatures verified from a
// shell, through the engine calls the signature manager uses.
#ifndef OVDRAW_VERIFY_H
#define OVDRAW_VERIFY_H

// Prints one line per signature of the file:
//   N<TAB>provider<TAB>signer<TAB>pages<TAB>state<TAB>reasons
// (pages as "1,3"; state valid, untrusted, invalid or cannot; reasons: the
// report's reason, changed files, later changes, notes and the online
// answer, joined by "; "), then "signatures: N".  trust, when not null, is
// the trust folder of this run; online asks each signer certificate's issuer
// (OCSP, else its CRL) after the offline checks.
// The exit code: 0 when the signatures could be read, whatever their
// states; 1 when the file could not be opened (reason on stderr).
int ovdraw_verify(const char *file, const char *trust, bool online);

#endif
