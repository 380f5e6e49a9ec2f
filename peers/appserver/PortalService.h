// The portal's web service, served beside the web report page on the application server's
// HTTP side: "POST <site>/Portal/Service" with the header SOAPAction: "PORTAL.getAllUser" and
// the portal request as its body (an XML document whose Request/Access holds
// <Authentication user="..."/> and <Organization name="COMPANY"/>). The answer, status 200,
// UTF-8 XML:
//   <?xml version="1.0" encoding="UTF-8"?><Response><Status code="0" Description=""/>
//   <Record><Field name="Id" value="CODE"/><Field name="Name" value="NAME"/></Record>...
//   </Response>
// one Record per portal user of the company (table PORTAL_USERS), by code. A request the
// service cannot answer gets no Record and a Status code other than "0" with a Description:
//   1  a method other than PORTAL.getAllUser
//   2  a request that names no company or no user
//   3  a company this server does not know (it has no system settings, QMXSYS)
//   4  a user this server does not know (table QMXMA)
// The request carries no password, so the service cannot tell who is asking: it answers only
// for a known user and a known company, and gives codes and names alone. A body that is not
// XML is answered with status 400.
#pragma once

#include "peers/appserver/AppServerStore.h"

#include <QByteArray>
#include <QString>

namespace qm::appserver {

inline constexpr char kPortalMethod[] = "PORTAL.getAllUser";

struct PortalAnswer {
  int HttpStatus = 200;
  QByteArray Body;         // UTF-8
  QByteArray ContentType;  // of the body
};

// The answer to a request: the SOAPAction header's value (quoted or not) and the body.
PortalAnswer AnswerPortalRequest(AppServerStore& store, const QString& soapAction,
                                 const QByteArray& body);

}  // namespace qm::appserver
