#pragma once

// The one list of the ISO currencies the domain knows, from which `ISO_currency::t` (with its
// names and rate table) and `Symbol::Currency::code` are both generated, so the two enums cannot
// drift apart. One row a currency, in code order (the order of `ISO_currency::t`, hence its
// binary index): the code, the long name, the rate convention (an `ISO_currency::how`) and the
// rough US-dollar rate of 2012-08-06. The names and rates are reference data, kept as they were
// recorded. The row's macro says how `Symbol::Currency::code` names the currency:
// - TRADED(code, name, how, rate): by its code;
// - SPELLED(code, name, how, rate, spelling, minor): by a longer spelling, after the traded
//   codes; the bare code is refused there, being too close to the name of its minor unit;
// - UNLISTED(code, name, how, rate): not at all.
// A user passes three macros (TOLVAR_ISO_CURRENCY_SKIP for the rows it leaves out).

#define TOLVAR_ISO_CURRENCIES(TRADED, SPELLED, UNLISTED)                                           \
    TRADED(AED, "UAE Dirham", invert, 3.673)                                                       \
    TRADED(ARS, "Argentine Peso", invert, 4.592)                                                   \
    TRADED(AUD, "Australian Dollar", normal, 1.0569)                                               \
    UNLISTED(BDT, "Bangladeshi Taka", invert, 81.515)                                              \
    TRADED(BGN, "Bulgarian Lev", invert, 1.5772)                                                   \
    TRADED(BHD, "Bahraini Dinar", invert, 0.377)                                                   \
    TRADED(BRL, "Brazilian Real", invert, 2.03)                                                    \
    TRADED(CAD, "Canadian Dollar", invert, 0.9999)                                                 \
    TRADED(CHF, "Swiss Franc", invert, 0.9687)                                                     \
    TRADED(CLP, "Chilean Peso", invert, 477.89)                                                    \
    TRADED(CNH, "Offshore Chinese Renminbi", invert, 6.378)                                        \
    TRADED(CNY, "Chinese Renminbi (Yuan)", invert, 6.3739)                                         \
    TRADED(COP, "Columbian Peso", invert, 1788.5)                                                  \
    TRADED(CZK, "Czech Koruna", invert, 20.2935)                                                   \
    TRADED(DKK, "Danish Krone", invert, 6.0003)                                                    \
    UNLISTED(DZD, "Algerian Dinar", invert, 82.0544)                                               \
    TRADED(EGP, "Egyptian Pound", invert, 6.0787)                                                  \
    TRADED(EUR, "Euro", normal, 1.24)                                                              \
    SPELLED(GBP, "British Pound", normal, 1.5606, GBPOUND, GBp)                                    \
    TRADED(HKD, "Hong Kong Dollar", invert, 7.7555)                                                \
    TRADED(HRK, "Croatian Kuna", invert, 6.059)                                                    \
    TRADED(HUF, "Hungarian Forint", invert, 222.1)                                                 \
    TRADED(IDR, "Indonesian Rupiah", invert, 9469.0)                                               \
    SPELLED(ILS, "Israeli Shekel", invert, 3.987, ILSHEKEL, ILs)                                   \
    TRADED(INR, "Indian Rupee", invert, 55.5225)                                                   \
    UNLISTED(IRR, "Iranian Rial", invert, 12294.9502)                                              \
    TRADED(ISK, "Iceland Krona", invert, 119.5)                                                    \
    TRADED(JOD, "Jordanian Dinar", invert, 0.7076)                                                 \
    TRADED(JPY, "Japanese Yen", invert, 78.21)                                                     \
    TRADED(KES, "Kenyan Shilling", invert, 84.1)                                                   \
    TRADED(KRW, "South-Korean Won", invert, 1129.23)                                               \
    TRADED(KWD, "Kuwaiti Dinar", invert, 0.2821)                                                   \
    UNLISTED(KZT, "Kazakhstani Tenge", invert, 150.1)                                              \
    TRADED(LBP, "Lebanese Pound", invert, 1503.5)                                                  \
    TRADED(MAD, "Moroccan Dirham", invert, 8.9009)                                                 \
    TRADED(MXN, "Mexican Peso", invert, 13.1924)                                                   \
    TRADED(MYR, "Malaysian Ringgit", invert, 3.1074)                                               \
    TRADED(NGN, "Nigerian Naira", invert, 161.645)                                                 \
    TRADED(NOK, "Norwegian Kroner", invert, 5.961)                                                 \
    TRADED(NZD, "New Zealand Dollar", normal, 0.8203)                                              \
    TRADED(OMR, "Omani Rial", invert, 0.3846)                                                      \
    TRADED(PEN, "Peruvian Nuevo Sol", invert, 2.6215)                                              \
    TRADED(PHP, "Philippine Peso", invert, 41.82)                                                  \
    TRADED(PKR, "Pakistan Rupee", invert, 94.155)                                                  \
    TRADED(PLN, "Polish Zloty", invert, 3.2578)                                                    \
    TRADED(QAR, "Qatari Rial", invert, 3.6408)                                                     \
    TRADED(RON, "Romanian Leu", invert, 3.6904)                                                    \
    TRADED(RSD, "Serbian Dinar", invert, 95.4461)                                                  \
    TRADED(RUB, "Russian Rouble", invert, 31.5286)                                                 \
    TRADED(SAR, "Saudi Riyal", invert, 3.7502)                                                     \
    TRADED(SEK, "Swedish Krona", invert, 6.7115)                                                   \
    TRADED(SGD, "Singapore Dollar", invert, 1.241)                                                 \
    TRADED(THB, "Thai Baht", invert, 31.46)                                                        \
    TRADED(TRY, "Turkish New Lira", invert, 1.7766)                                                \
    TRADED(TWD, "Taiwan Dollar", invert, 29.936)                                                   \
    UNLISTED(UAH, "Ukranian Hryvnia", invert, 8.1085)                                              \
    TRADED(USD, "US Dollar", one, 1.0)                                                             \
    UNLISTED(VEF, "Venezuelan Bolivar Fuerte", invert, 4.2947)                                     \
    TRADED(VND, "Vietnamese Dong", invert, 20855.0)                                                \
    SPELLED(ZAR, "South African Rand", invert, 8.1628, ZARAND, ZAr)

#define TOLVAR_ISO_CURRENCY_SKIP(...)

// The rows `Symbol::Currency::code` names, in its order: the traded, then the spelled.
#define TOLVAR_ISO_CURRENCIES_OF_CODES(TRADED, SPELLED)                                            \
    TOLVAR_ISO_CURRENCIES(TRADED, TOLVAR_ISO_CURRENCY_SKIP, TOLVAR_ISO_CURRENCY_SKIP)              \
    TOLVAR_ISO_CURRENCIES(TOLVAR_ISO_CURRENCY_SKIP, SPELLED, TOLVAR_ISO_CURRENCY_SKIP)
