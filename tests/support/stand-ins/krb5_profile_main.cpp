// kest-krb5-profile <krb5.conf>: what the Kerberos library reads of the
// file, one "name=value" line each: default_realm, dns_lookup_kdc (0 or 1)
// and every kdc of the default realm. Exits 1 when the library refuses the
// file.

#include <cstdio>
#include <cstdlib>
#include <krb5.h>
#include <profile.h>

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s <krb5.conf>\n", argv[0]);
        return 2;
    }
    setenv("KRB5_CONFIG", argv[1], 1);
    krb5_context context;
    if (krb5_init_context(&context) != 0) {
        fprintf(stderr, "the Kerberos library refuses %s\n", argv[1]);
        return 1;
    }
    char *realm = nullptr;
    profile_t profile = nullptr;
    if (krb5_get_default_realm(context, &realm) != 0 || krb5_get_profile(context, &profile) != 0) {
        fprintf(stderr, "no default realm in %s\n", argv[1]);
        krb5_free_context(context);
        return 1;
    }
    printf("default_realm=%s\n", realm);
    int dnsKdc = 0;
    profile_get_boolean(profile, "libdefaults", "dns_lookup_kdc", nullptr, 0, &dnsKdc);
    printf("dns_lookup_kdc=%d\n", dnsKdc);
    const char *path[] = {"realms", realm, "kdc", nullptr};
    char **kdcs = nullptr;
    if (profile_get_values(profile, path, &kdcs) == 0) {
        for (char **kdc = kdcs; *kdc != nullptr; ++kdc) {
            printf("kdc=%s\n", *kdc);
        }
        profile_free_list(kdcs);
    }
    profile_release(profile);
    krb5_free_default_realm(context, realm);
    krb5_free_context(context);
    return 0;
}
