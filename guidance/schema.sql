-- The guidance database: a process model of methods, contexts with their
-- situations and intentions, associations between contexts with their
-- arguments, and the examples of contexts. The programs only read it.

CREATE TABLE Methode (
  CodeMethode INTEGER PRIMARY KEY,
  NomMethode TEXT
);

CREATE TABLE Situation (
  CodeSituation INTEGER PRIMARY KEY,
  DescriptionFormelle TEXT,
  DescriptionInformelle TEXT,
  descriptionGraphique TEXT,
  GraphSituation TEXT
);

CREATE TABLE Intention (
  CodeIntention INTEGER PRIMARY KEY,
  NameIntention TEXT,
  Verbe TEXT,
  ArgumentVerbe TEXT,
  DescriptionInformelleI TEXT
);

CREATE TABLE Contexte (
  CodeContexte INTEGER PRIMARY KEY,
  Nom TEXT,
  Type TEXT,
  Objectif TEXT,
  Motivation TEXT,
  Graphique TEXT,
  Guidelines TEXT,
  Geniteur TEXT,
  Approche TEXT,
  Category TEXT,
  CodeSituation INTEGER,
  CodeIntention INTEGER,
  CodeTarget INTEGER,
  GraphContexte TEXT,
  CodeMethode INTEGER
);
CREATE INDEX ContexteSituation ON Contexte (CodeSituation);
CREATE INDEX ContexteIntention ON Contexte (CodeIntention);
CREATE INDEX ContexteMethode ON Contexte (CodeMethode);

CREATE TABLE Argument (
  CodeArgument INTEGER PRIMARY KEY,
  Argument TEXT
);

-- One row per association between two contexts: "Child", "Start", "Father",
-- "Next" (within the father PereContexte) or "Flow" (under the flow root 126).
CREATE TABLE Associés (
  CodeContexte INTEGER,
  CodeAssocie INTEGER,
  TypeAssocie TEXT,
  PereContexte INTEGER,
  CodeArgument INTEGER
);
CREATE INDEX AssociésContexte ON Associés (CodeContexte, TypeAssocie);
CREATE INDEX AssociésAssocie ON Associés (CodeAssocie, TypeAssocie);

CREATE TABLE MethodSet (
  ContextId INTEGER,
  MethodId INTEGER
);
CREATE INDEX MethodSetMethod ON MethodSet (MethodId);
CREATE INDEX MethodSetContext ON MethodSet (ContextId);

CREATE TABLE Exemple (
  CodeExemple INTEGER PRIMARY KEY,
  DescriptionTextuelle TEXT,
  GraphExemple TEXT
);

CREATE TABLE EnsembleExemples (
  CodeExemple INTEGER,
  CodeContexte INTEGER
);
CREATE INDEX EnsembleExemplesContexte ON EnsembleExemples (CodeContexte);
