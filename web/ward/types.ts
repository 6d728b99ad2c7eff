// The flat display view of a patient or an admission that the ward and outpatient screens show.

export interface PatientBriefView {
  id: string
  patientId: string
  admissionId: string
  name: string
  gender: unknown
  genderLabel: string
  genderColor: string
  ageText: string
  idCard: string
  maritalStatus: unknown
  insuranceType: unknown
  birthPlace: string
  currentAddress: string
  contactName: string
  contactPhone: string
  contactRelation: string
  inpatientNo: string
  bedNo: string
  bedDisplay: string
  bedColor: string
  diagnosis: string
  icdCode: string
  diagCategory: number
  deptName: string
  wardName: string
  /** "YYYY-MM-DD HH:mm", "-" when none */
  admissionDate: string
  admissionDateRaw: string
  admissionStatus: unknown
  admissionType: unknown
  bedStatus: unknown
  nurseLevel: string
  clinicDoctor: string
  attendingDoctorId: string
  chiefDoctorId: string
  primaryNurseId: string
  headNurseId: string
  attendingDoctor: string
  chiefDoctor: string
  primaryNurse: string
  headNurse: string
}

/** A patient record or an admission record as the server sends it (the fields the view reads). */
export type PatientSource = Record<string, unknown>
