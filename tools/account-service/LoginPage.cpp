/*
 * Builds complete HTML pages as UTF-8 bytes and keeps no state between calls. render() reduces the
 * route to a known one, assembles the form from escaped values and passes it to page(), which
 * wraps it in the common document and style. accountPage() calls page() directly with fixed text.
 */
#include "LoginPage.h"

namespace {

const char *const pageStyle = R"(
body { font-family: system-ui, sans-serif; background: #f4f5f7; color: #1d1f24; margin: 0; }
main { max-width: 22rem; margin: 4rem auto; background: #fff; border-radius: 12px; padding: 2rem;
       box-shadow: 0 2px 12px rgba(0,0,0,.08); }
h1 { font-size: 1.4rem; margin: 0 0 1.5rem; }
label { display: block; font-size: .9rem; margin: 1rem 0 .3rem; }
input[type=email], input[type=text] { width: 100%; box-sizing: border-box; padding: .6rem;
       border: 1px solid #c8ccd4; border-radius: 8px; font-size: 1rem; }
button { margin-top: 1.5rem; width: 100%; padding: .7rem; border: 0; border-radius: 999px;
       background: #2f6df6; color: #fff; font-size: 1rem; cursor: pointer; }
.message { color: #c62828; font-size: .9rem; }
)";

// The order matters: if the apostrophe were replaced first, toHtmlEscaped would escape the
// ampersand of its entity again and the page would show the entity's code.
QString escaped(const QString &text)
{
    // toHtmlEscaped leaves the apostrophe; escape it too so the text is safe
    // in any attribute quoting.
    return text.toHtmlEscaped().replace(u'\'', QStringLiteral("&#39;"));
}

// The match is exact and case-sensitive, so "Signup" or an empty route becomes "login".
QString normalRoute(const QString &route)
{
    return route == u"signup" || route == u"google" ? route : QStringLiteral("login");
}

// The title is escaped here but the body is inserted as it stands, so callers must escape the
// values they put into it.
QByteArray page(const QString &title, const QString &body)
{
    // A single arg() call fills the three markers in one pass, so a "%1" typed by a user and
    // carried in the body stays plain text. Chained calls would replace it.
    return QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                          "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                          "<title>%1</title><style>%2</style></head><body><main>%3</main></body></html>\n")
        .arg(escaped(title), QString::fromLatin1(pageStyle), body)
        .toUtf8();
}

} // namespace

QString LoginPage::buttonText(const QString &route)
{
    const QString normal = normalRoute(route);
    if (normal == u"signup")
        return QStringLiteral("Create account");
    if (normal == u"google")
        return QStringLiteral("Continue with Google");
    return QStringLiteral("Sign in");
}

QByteArray LoginPage::render(const QString &state, const QString &route, const QString &message,
                             const QString &email, const QString &firstName)
{
    const QString normal = normalRoute(route);
    QString body = QStringLiteral("<h1>Quellpad</h1>");
    if (!message.isEmpty())
        body += QStringLiteral("<p class=\"message\">%1</p>").arg(escaped(message));
    // The hidden fields make the form post carry state and the normalised route along with the
    // typed values.
    body +=
        QStringLiteral("<form method=\"post\" action=\"/app-login/complete\">"
                       "<input type=\"hidden\" name=\"state\" value=\"%1\">"
                       "<input type=\"hidden\" name=\"route\" value=\"%2\">"
                       "<label for=\"email\">E-mail</label>"
                       "<input type=\"email\" id=\"email\" name=\"email\" value=\"%3\" required autofocus>"
                       "<label for=\"first_name\">First name</label>"
                       "<input type=\"text\" id=\"first_name\" name=\"first_name\" value=\"%4\">"
                       "<button type=\"submit\">%5</button></form>")
            .arg(escaped(state), escaped(normal), escaped(email), escaped(firstName),
                 escaped(buttonText(normal)));
    return page(buttonText(normal), body);
}

QByteArray LoginPage::accountPage()
{
    return page(QStringLiteral("Your Quellpad account"),
                QStringLiteral("<h1>Your Quellpad account</h1><p>This is the stand-in account service.</p>"));
}
