/* embed_host.c: a C application that runs its pricing rules in zvBasic through the
 * embedding interface (zvb_embed.h). It registers a function of its own, loads the
 * rules from pricing.zvb, calls them with numbers, arrays and maps, reads a global
 * and reports a failing call. Run it from the folder that holds pricing.zvb. */
#include <stdio.h>
#include <string.h>

#include <zvb_embed.h>

/* The host function behind TAX_RATE(COUNTRY$): the rate for a country code, or -1. */
static int64_t tax_rate(EmbedHandle* h, int32_t argc, const int64_t* argv, void* user) {
    (void)argc, (void)user;
    const char* country = zvb_embed_value_string(h, argv[0]);
    double rate = -1;
    if (strcmp(country, "DE") == 0) rate = 0.19;
    if (strcmp(country, "FR") == 0) rate = 0.20;
    return zvb_embed_make_double(h, rate); /* the call takes this id over */
}

/* Prints the output a run collected, if any, and frees it. */
static void show_output(EmbedHandle* h) {
    char* out = zvb_embed_take_output(h);
    if (out) fputs(out, stdout);
    zvb_embed_free(out);
}

int main(void) {
    EmbedHandle* h = zvb_embed_init();
    if (!h) return 1;
    zvb_embed_register_native(h, "TAX_RATE", 1, 1, tax_rate, NULL);

    char* loaded = zvb_embed_load(h, "pricing.zvb");
    if (!loaded) {
        fprintf(stderr, "cannot load the rules: %s\n", zvb_embed_last_error(h));
        zvb_embed_shutdown(h);
        return 1;
    }
    fputs(loaded, stdout); /* what the file printed while it ran */
    zvb_embed_free(loaded);

    /* TOTAL([10, 20, 12.5], "DE") */
    int64_t prices[3] = {zvb_embed_make_int(h, 10), zvb_embed_make_int(h, 20), zvb_embed_make_double(h, 12.5)};
    int64_t args[2] = {zvb_embed_make_array(h, prices, 3), zvb_embed_make_string(h, "DE")};
    int64_t total = zvb_embed_call(h, "total", args, 2); /* names are upper-cased */
    printf("total for DE: %.2f\n", zvb_embed_value_double(h, total));
    zvb_embed_value_release(h, total);

    /* A global changes what the rules compute. */
    zvb_embed_set_global_int(h, "DISCOUNT", 10);
    total = zvb_embed_call(h, "TOTAL", args, 2);
    printf("with 10%% off: %.2f\n", zvb_embed_value_double(h, total));
    zvb_embed_value_release(h, total);

    /* A failing call: the rules THROW, the host reads the message. */
    zvb_embed_value_release(h, args[1]);
    args[1] = zvb_embed_make_string(h, "XX");
    if (zvb_embed_call(h, "TOTAL", args, 2) == 0) printf("refused: %s\n", zvb_embed_last_error(h));

    /* A map goes in, a string comes out. */
    int64_t items[2] = {zvb_embed_make_string(h, "pen"), zvb_embed_make_string(h, "ink")};
    const char* keys[2] = {"customer", "items"};
    int64_t values[2] = {zvb_embed_make_string(h, "Ada"), zvb_embed_make_array(h, items, 2)};
    int64_t order = zvb_embed_make_map(h, keys, values, 2);
    int64_t text = zvb_embed_call(h, "DESCRIBE$", &order, 1);
    printf("%s\n", zvb_embed_value_string(h, text));

    /* An expression, evaluated in the same machine. */
    int64_t value = zvb_embed_eval_expr(h, "DISCOUNT * 2 + LEN(\"abc\")");
    printf("expression: %lld\n", (long long)zvb_embed_value_int(h, value));

    /* What a called function prints is collected; the host takes it. */
    zvb_embed_value_release(h, zvb_embed_call(h, "REPORT", NULL, 0));
    show_output(h);

    /* zvb_embed_eval runs statements; what they print comes back as text. */
    char* printed = zvb_embed_eval(h, "PRINT \"bye from \"; DESCRIBE$({\"customer\": \"Bo\", \"items\": []})");
    if (printed) fputs(printed, stdout);
    zvb_embed_free(printed);

    /* Every id the host received is released; shutdown releases what is left too. */
    int64_t held[] = {prices[0], prices[1], prices[2], args[0], args[1], items[0], items[1],
                      values[0], values[1], order, text, value};
    for (size_t i = 0; i < sizeof held / sizeof held[0]; ++i) zvb_embed_value_release(h, held[i]);
    zvb_embed_shutdown(h);
    return 0;
}
