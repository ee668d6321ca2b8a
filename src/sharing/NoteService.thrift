// The note service's interface, as far as the note-service sharer uses it: logging in
// through the user store, then listing notebooks and creating a note through the user's
// note store. Field ids and types are those of the service's published interface, so
// that the binary protocol matches it on the wire; everything else is left out.

namespace cpp noteservice

const i16 VERSION_MAJOR = 1
const i16 VERSION_MINOR = 16

struct Data {
  1: optional binary bodyHash,
  2: optional i32 size,
  3: optional binary body
}

struct ResourceAttributes {
  1: optional string sourceURL
}

struct Resource {
  3: optional Data data,
  4: optional string mime,
  5: optional i16 width,
  6: optional i16 height,
  9: optional Data recognition,
  11: optional ResourceAttributes attributes
}

struct NoteAttributes {
  15: optional string sourceURL
}

struct Note {
  1: optional string guid,
  2: optional string title,
  3: optional string content,
  6: optional i64 created,
  11: optional string notebookGuid,
  13: optional list<Resource> resources,
  14: optional NoteAttributes attributes,
  15: optional list<string> tagNames
}

struct Notebook {
  1: optional string guid,
  2: optional string name,
  6: optional bool defaultNotebook
}

struct User {
  1: optional i32 id,
  2: optional string username,
  14: optional string shardId
}

struct AuthenticationResult {
  1: required i64 currentTime,
  2: required string authenticationToken,
  3: required i64 expiration,
  4: optional User user
}

exception UserError {
  1: required i32 errorCode,
  2: optional string parameter
}

exception SystemError {
  1: required i32 errorCode,
  2: optional string message
}

exception NotFound {
  1: optional string identifier,
  2: optional string key
}

service UserStore {
  bool checkVersion(1: string clientName, 2: i16 major, 3: i16 minor),

  AuthenticationResult authenticate(1: string username, 2: string password, 3: string consumerKey,
      4: string consumerSecret)
    throws (1: UserError userError, 2: SystemError systemError)
}

service NoteStore {
  list<Notebook> listNotebooks(1: string authToken)
    throws (1: UserError userError, 2: SystemError systemError),

  Note createNote(1: string authToken, 2: Note note)
    throws (1: UserError userError, 2: SystemError systemError, 3: NotFound notFound)
}
