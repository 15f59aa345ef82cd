// trust_test_ca PEM: adds the test CA to the CurrentUser ROOT store of the Wine prefix the
// tests run in, so that certificates it signed chain to a trusted root there. The path is
// the Unix path of the file; it is reached through drive Z:.
#include <windows.h>

#include <wincrypt.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "text/win32error.h"
#include "text/win32handle.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: trust_test_ca PEM\n");
        return 2;
    }
    std::string path = std::string("Z:") + argv[1];
    for (char& c : path)
        if (c == '/') c = '\\';
    std::ifstream in(path, std::ios::binary);
    std::string const pem((std::istreambuf_iterator<char>(in)), {});
    DWORD size = 0;
    if (pem.empty() ||
        !CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                              nullptr, &size, nullptr, nullptr)) {
        std::fprintf(stderr, "trust_test_ca: no certificate in %s\n", path.c_str());
        return 1;
    }
    std::vector<BYTE> der(size);
    CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                         der.data(), &size, nullptr, nullptr);
    win32::cert_store store(CertOpenSystemStoreW(0, L"ROOT"));
    if (!store || !CertAddEncodedCertificateToStore(
                      store.get(), X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, der.data(), size,
                      CERT_STORE_ADD_REPLACE_EXISTING, nullptr)) {
        std::fprintf(stderr, "trust_test_ca: %s\n", win32::error().what());
        return 1;
    }
    return 0;
}
